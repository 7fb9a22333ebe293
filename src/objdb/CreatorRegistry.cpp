#include "objdb/CreatorRegistry.h"

#include "core/text/Message.h"

#include <string>

CreatorRegistry::Map& CreatorRegistry::instance() {
  static Map* const map = new Map(103);
  return *map;
}

void CreatorRegistry::add(const util_String& key, db_CreatorBase* creator) {
  instance().set(key, creator);
}

db_CreatorBase* CreatorRegistry::lookup(const char* key) {
  auto found = instance().find(key);
  return found ? found.node->value : nullptr;
}

db_CreatorBase* CreatorRegistry::find(const char* key) {
  auto found = instance().find(key);
  if (!found) StopMessage((std::string("Could not find creator for ") + key).c_str()).report();
  return found ? found.node->value : nullptr;
}

db_Persistent* CreatorRegistry::create(const char* key) {
  db_CreatorBase* creator = find(key);
  return creator ? creator->create() : nullptr;
}
