#pragma once

// A holder's view of a Model that outlives it: whether the model is still
// there, a stamp that moves on with every edit of its topology, and whether
// a record is still one of its live records. Holders of raw record pointers
// (the Java peers of entities, iterators) keep the model's watch and the
// stamp at which they last knew their record alive: while the stamp has not
// moved the record is certainly alive, and only after an edit is it looked
// up, in a map of the model's record addresses made once per stamp on the
// first such question. A model and its watch are used by one thread at a
// time.

#include <cstdint>
#include <unordered_map>

namespace nmt {

class Model;

enum class RecordKind : uint8_t { Region, Shell, Face, Loop, Edge, Vertex, Disk };

class ModelWatch {
 public:
  // The model, or null once it is deleted.
  Model* model() const { return model_; }
  uint64_t stamp() const { return stamp_; }

  // Whether record is a live record of the model of that kind with that
  // identifier (an address freed and given to a new record fails on the
  // identifier). False once the model is deleted.
  bool holds(const void* record, RecordKind kind, int32_t id);

 private:
  friend class Model;
  explicit ModelWatch(Model* model) : model_(model) {}
  // One increment: the map is made afresh only when asked.
  void edited() { ++stamp_; }
  void rebuild();

  Model* model_;
  uint64_t stamp_ = 0;
  bool mapped_ = false;
  uint64_t mapStamp_ = 0;
  std::unordered_map<const void*, RecordKind> live_;
};

}  // namespace nmt
