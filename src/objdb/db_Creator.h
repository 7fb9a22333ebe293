#pragma once

#include "objdb/db_Persistent.h"

// Factory of one persistent class: makes an object in the state its read
// expects to fill. Creators live for the whole process; the registry does not
// own them.
class db_CreatorBase {
 public:
  virtual ~db_CreatorBase() = default;
  virtual db_Persistent* create() = 0;
};

template <class T>
class db_Creator : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new T(); }
};
