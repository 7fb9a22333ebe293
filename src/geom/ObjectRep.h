#pragma once

// The counted holder that all handles to one geometry object share. The
// handle that drops the count to zero deletes the held object and then the
// holder; the holder's own destructor leaves the object alone.

#include <cstdint>
#include <utility>
#include <vector>

#include "objdb/db_Persistent.h"

template <class T>
class db_SmartPtr;

class ObjectRep : public db_Persistent {
 public:
  // No object and count 1: the state its body is read into.
  static constexpr std::int32_t kStoredNullCount = 1;

  ObjectRep() = default;
  ObjectRep(db_Persistent* object, std::int32_t count) : object_(object), count_(count) {}

  // Body: a deferred reference to the object, then the count. The count read
  // is not used: the stream gives the rep one share per handle it read. A rep
  // stored without an object (a null handle) sends the handles that read it
  // to the shared null rep. A rep without an object is written with the
  // count kStoredNullCount, so that a file's bytes do not depend on how many
  // null handles other models hold.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isShared() const override { return true; }
  std::int64_t shareCount() const override { return count_; }
  void setShareCount(std::int64_t count) override { count_ = static_cast<std::int32_t>(count); }
  std::int64_t addShares(std::int64_t delta) override {
    return count_ += static_cast<std::int32_t>(delta);
  }
  // The last share deletes the object and the rep.
  void releaseShare() override;

  db_Persistent* object() const { return object_; }
  std::int32_t count() const { return count_; }

 private:
  template <class T>
  friend class db_SmartPtr;

  db_Persistent* object_ = nullptr;
  std::int32_t count_ = 1;
  bool bodyRead_ = false;
  // The handles that took this rep before its body was read: the rep field of
  // each, and the null rep of its type.
  std::vector<std::pair<ObjectRep**, ObjectRep*>> pendingHandles_;
  // Made by a handle that does not own the object: the rep goes when only
  // the outside owner's share is left, the object stays.
  bool borrowed_ = false;
  // A process-wide null rep: shared by every model on every thread, so its
  // handles do not count it (a count bumped from two threads at once could
  // lose an update) and nothing frees it.
  bool permanent_ = false;
};
