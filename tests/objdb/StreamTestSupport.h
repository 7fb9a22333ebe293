#pragma once

#include "objdb/CreatorRegistry.h"
#include "objdb/db_Creator.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Persistent.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace streamtest {

using ::TempDir;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts live objects of the test classes, so a test can free what a failed
// read left behind and check that nothing else is left.
inline std::set<db_Persistent*>& liveObjects() {
  static std::set<db_Persistent*> live;
  return live;
}

template <class T>
class Tracked : public db_Persistent {
 public:
  Tracked() { liveObjects().insert(this); }
  ~Tracked() override { liveObjects().erase(this); }
};

inline void deleteLiveObjects() {
  while (!liveObjects().empty()) delete *liveObjects().begin();
}

// Registers a creator for the length of one test and puts back what the key
// held before.
class ScopedCreator {
 public:
  ScopedCreator(const char* key, db_CreatorBase* creator)
      : key_(key), previous_(CreatorRegistry::lookup(key)) {
    CreatorRegistry::add(key, creator);
  }
  ~ScopedCreator() {
    if (previous_)
      CreatorRegistry::add(key_.c_str(), previous_);
    else if (auto entry = CreatorRegistry::instance().find(key_.c_str()))
      CreatorRegistry::instance().erase(entry);
  }
  ScopedCreator(const ScopedCreator&) = delete;
  ScopedCreator& operator=(const ScopedCreator&) = delete;

 private:
  std::string key_;
  db_CreatorBase* previous_;
};

// A node of a test graph: an int, a double and two deferred references.
class Node : public Tracked<Node> {
 public:
  int32_t value = 0;
  double number = 0;
  Node* first = nullptr;
  Node* second = nullptr;

  void write(db_ObjectStream& stream) override {
    stream.writeInt(value);
    stream.writeDouble(number);
    stream.writeRef(first);
    stream.writeRef(second);
  }
  void read(db_ObjectStream& stream) override {
    stream.readInt(value);
    stream.readDouble(number);
    stream.readRefAs(first);
    stream.readRefAs(second);
  }
  const char* className() const override { return "class TestNode"; }
};

}  // namespace streamtest
