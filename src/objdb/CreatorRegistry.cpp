/*
 * Adds and searches one creator table that whichever call comes first makes, since each reaches it
 * through instance().
 */
#include "objdb/CreatorRegistry.h"

#include <stdexcept>
#include <string>

#include "core/util/Runtime.h"

CreatorRegistry::Map& CreatorRegistry::instance() {
  // constinit rules out dynamic initialization here, so a static initializer elsewhere cannot run
  // ahead of it.
  static constinit runtime::Service<Map> map(runtime::Stage::Objects);
  return map.get([] { return new Map(103); });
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
  if (!found) throw std::invalid_argument(std::string("Could not find creator for ") + key);
  return found.node->value;
}

db_Persistent* CreatorRegistry::create(const char* key) {
  // An unknown key throws inside find, before any object is made.
  return find(key)->create();
}
