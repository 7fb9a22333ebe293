#pragma once

#include "core/util/util_HashMap.h"
#include "objdb/db_Creator.h"
#include "objdb/util_String.h"

// The process-wide table from class key ("class " + class name) to the
// creator of that class. Filled at start-up, read while trailers are read;
// not locked. Made on first use and never destroyed.
class CreatorRegistry {
 public:
  using Map = util_HashMap<util_String, db_CreatorBase*>;

  static Map& instance();
  // A later registration under a key replaces the earlier one.
  static void add(const util_String& key, db_CreatorBase* creator);
  // The creator registered under exactly this key. A missing key raises
  // std::invalid_argument "Could not find creator for <key>" (a key may come
  // from a damaged file or from Java: the caller's error, never the end of
  // the process).
  static db_CreatorBase* find(const char* key);
  // find, then a new object from the creator.
  static db_Persistent* create(const char* key);
  // The creator under this key, or null without a message: for keys that
  // come from files, whose failure is the file's, not the program's.
  static db_CreatorBase* lookup(const char* key);
};

// Registers a db_Creator<T> under the key T's objects answer from className, or another key of old
// files. One stateless creator per class serves every key and lives for the process, not the
// runtime: code outside the library (a test library) may make it, and no runtime calls into that.
template <class T>
db_CreatorBase* creatorOf() {
  static db_Creator<T>* const creator = new db_Creator<T>();
  return creator;
}

template <class T>
void registerCreator(const char* key) {
  CreatorRegistry::add(util_String(key), creatorOf<T>());
}

template <class T>
void registerCreator() {
  T prototype;
  registerCreator<T>(prototype.className());
}
