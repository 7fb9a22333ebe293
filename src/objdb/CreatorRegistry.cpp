#include "objdb/CreatorRegistry.h"

CreatorRegistry::Map& CreatorRegistry::instance() {
  static Map* const map = [] {
    auto* made = new Map();
    made->reserve(103);
    return made;
  }();
  return *map;
}

void CreatorRegistry::add(const util_String& key, db_CreatorBase* creator) {
  instance()[key.c_str()] = creator;
}

db_CreatorBase* CreatorRegistry::lookup(const char* key) {
  const Map& map = instance();
  auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}
