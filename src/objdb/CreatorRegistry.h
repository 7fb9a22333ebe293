#pragma once

#include "objdb/db_Creator.h"
#include "objdb/util_String.h"

#include <string>
#include <unordered_map>

// The process-wide table from class key ("class " + class name) to the
// creator of that class. Filled at start-up, read while trailers are read;
// not locked. Made on first use and never destroyed.
class CreatorRegistry {
 public:
  using Map = std::unordered_map<std::string, db_CreatorBase*>;

  static Map& instance();
  // A later registration under a key replaces the earlier one.
  static void add(const util_String& key, db_CreatorBase* creator);
  // The creator under this key, or null: for keys that come from files.
  static db_CreatorBase* lookup(const char* key);
};
