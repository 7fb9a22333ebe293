#pragma once

// The vertex, edge, face and region records that one task's operators made,
// kept across the task's undo so that its redo brings back the very same
// records: same address, same identifier. Later tasks of an undo log hold
// handles (TopId, a record's address) of what an earlier task made; after
// the earlier task's undo and redo those handles name live records again.
//
// While a Session is open on a TopModel, its operators make and kill those
// four kinds through the keeper (makeEntity, dropEntity):
// - make: the n-th record of a kind made in the session is the n-th record
//   of that kind the keeper has made, when that record is retired (revived:
//   constructed afresh in its own memory, its identifier restored); else a
//   new record, remembered as the n-th when the keeper has none there yet.
// - kill: a record the keeper made is retired (kept whole, unlinked from
//   the model, owned by the keeper); any other record is deleted as usual.
// A redo runs the operators of the first execute again on the model state
// that execute met, so it makes the same records in the same order and gets
// each one back. A different run (another model state) stays safe: a live
// record is never revived, and a record the keeper has no place for is new.
// Retired records stay readable, so a handle of one still compares and
// hashes. The keeper frees its retired records when it is destroyed and
// never touches the model or a live record.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "nmt/Topology.h"

namespace nmt {

// The records of one kind an EntityKeeper made, in the order made.
template <class T>
struct KeptKind {
  struct Entry {
    T* record;
    int32_t id;
    bool retired;
  };
  std::vector<Entry> entries;
  std::size_t made = 0;  // records of the kind made in the open session
};

class EntityKeeper {
 public:
  EntityKeeper() = default;
  EntityKeeper(const EntityKeeper&) = delete;
  EntityKeeper& operator=(const EntityKeeper&) = delete;
  ~EntityKeeper();

  // Routes the model's making and killing of entities through keeper until
  // the session closes; the keeper open before comes back then (a compound
  // task's keeper around the sessions of the tasks it runs).
  class Session {
   public:
    Session(TopModel& model, EntityKeeper& keeper);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    TopModel& model_;
    EntityKeeper* previous_;
  };

  // How many records this keeper holds retired.
  std::size_t retiredCount() const;

  template <class T>
  T* make() {
    return make<T>([] { return new T; });
  }
  // make with fresh building a new record when one is needed.
  template <class T, class Fresh>
  T* make(Fresh fresh);
  // Room for make to list one more record, so that a make whose fresh
  // needs no memory needs none at all.
  template <class T>
  void makeRoom();
  // True when the keeper took the record (it made it); false leaves it to
  // the caller.
  template <class T>
  bool retire(T* record);
  // retire for a record that an operator made and gives up again because
  // it failed (it never joined the model): when it is the last one made,
  // the session's count steps back too, so that the operator run again
  // makes that record in its place.
  template <class T>
  bool unmake(T* record);

 private:
  std::tuple<KeptKind<TopVertex>, KeptKind<TopEdge>, KeptKind<TopFace>, KeptKind<TopRegion>> kinds_;

  void restart();
};

template <class T, class Fresh>
T* EntityKeeper::make(Fresh fresh) {
  KeptKind<T>& kind = std::get<KeptKind<T>>(kinds_);
  const std::size_t n = kind.made;
  if (n < kind.entries.size()) {
    auto& entry = kind.entries[n];
    if (!entry.retired) {
      T* record = fresh();
      kind.made = n + 1;
      return record;
    }
    T* record = entry.record;
    record->~T();
    ::new (static_cast<void*>(record)) T;
    record->id = entry.id;
    entry.retired = false;
    kind.made = n + 1;
    return record;
  }
  // The entry's room first: a record made is always listed.
  makeRoom<T>();
  T* record = fresh();
  kind.entries.push_back({record, record->id, false});
  kind.made = n + 1;
  return record;
}

template <class T>
void EntityKeeper::makeRoom() {
  auto& entries = std::get<KeptKind<T>>(kinds_).entries;
  // Grown by doubling: a task may make many records in one session.
  if (entries.size() == entries.capacity())
    entries.reserve(std::max<std::size_t>(8, 2 * entries.size()));
}

template <class T>
bool EntityKeeper::unmake(T* record) {
  KeptKind<T>& kind = std::get<KeptKind<T>>(kinds_);
  // made never passes the entries' count.
  if (kind.made > 0) {
    auto& entry = kind.entries[kind.made - 1];
    if (entry.record == record && !entry.retired && entry.id == record->id) {
      entry.retired = true;
      --kind.made;
      return true;
    }
  }
  return retire(record);
}

template <class T>
bool EntityKeeper::retire(T* record) {
  for (auto& entry : std::get<KeptKind<T>>(kinds_).entries) {
    // The identifier tells the record from a later one at the same address.
    if (entry.record == record && !entry.retired && entry.id == record->id) {
      entry.retired = true;
      return true;
    }
  }
  return false;
}

// What the operators call in place of new and delete for vertices, edges,
// faces and regions.
template <class T>
T* makeEntity(TopModel& model) {
  return model.keeper != nullptr ? model.keeper->make<T>() : new T;
}
// makeEntity with fresh building a new record when one is needed (in a
// block of an operator's reserve).
template <class T, class Fresh>
T* makeEntity(TopModel& model, Fresh fresh) {
  return model.keeper != nullptr ? model.keeper->make<T>(fresh) : fresh();
}
// Room for makeEntity, so that one whose fresh needs no memory needs none.
template <class T>
void makeEntityRoom(TopModel& model) {
  if (model.keeper != nullptr) model.keeper->makeRoom<T>();
}
template <class T>
void dropEntity(TopModel& model, T* record) {
  if (model.keeper == nullptr || !model.keeper->retire(record)) delete record;
}

// Owns a record made by makeEntity until the operator hands it to the
// model: an operator that fails gives it back to the keeper that made it
// (unmake), or deletes it when no keeper did.
template <class T>
struct UnmakeEntity {
  TopModel* model;
  void operator()(T* record) const {
    if (model->keeper == nullptr || !model->keeper->unmake(record)) delete record;
  }
};
template <class T>
using MadeEntity = std::unique_ptr<T, UnmakeEntity<T>>;

template <class T>
MadeEntity<T> makeOwnedEntity(TopModel& model) {
  return MadeEntity<T>(makeEntity<T>(model), UnmakeEntity<T>{&model});
}

}  // namespace nmt
