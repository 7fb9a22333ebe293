#pragma once

#include "objdb/db_Persistent.h"

class db_ObjectStream;

// Factory of one persistent class: makes an object in the state its read
// expects to fill. Creators live for the whole process; the registry does not
// own them.
class db_CreatorBase {
 public:
  virtual ~db_CreatorBase() = default;
  virtual db_Persistent* create() = 0;
  // The object a reader makes before it reads its body. A class whose new
  // objects would hold a process-wide shared object (the empty name, the
  // empty set buffer) makes them on the reader's own stand-in instead
  // (db_ObjectStream::holdUnread), whose count no other thread steps.
  virtual db_Persistent* createFor(db_ObjectStream& /*reader*/) { return create(); }
};

template <class T>
class db_Creator : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new T(); }
};
