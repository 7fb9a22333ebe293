#pragma once

// The counted holder that all handles to one geometry object share. The
// handle that drops the count to zero deletes the held object and then the
// holder; the holder's own destructor leaves the object alone.

#include <cstdint>

#include "objdb/db_Persistent.h"

template <class T>
class db_SmartPtr;

class ObjectRep : public db_Persistent {
 public:
  // No object and count 1: the state its body is read into.
  ObjectRep() = default;
  ObjectRep(db_Persistent* object, std::int32_t count) : object_(object), count_(count) {}

  // Body: a deferred reference to the object, then the count.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  db_Persistent* object() const { return object_; }
  std::int32_t count() const { return count_; }

 private:
  template <class T>
  friend class db_SmartPtr;

  // Each handle read from a file counts one share; a count stored below that
  // (a damaged file) is raised to it so that the object cannot be deleted
  // while a read handle still refers to it.
  void addReadShare();

  db_Persistent* object_ = nullptr;
  std::int32_t count_ = 1;
  std::int32_t readShares_ = 0;
  bool bodyRead_ = false;
  // Made by a handle that does not own the object: the rep goes when only
  // the outside owner's share is left, the object stays.
  bool borrowed_ = false;
};
