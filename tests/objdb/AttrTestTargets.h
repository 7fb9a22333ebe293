#pragma once

// Small persistent classes that attributes point to in the tests, standing in
// for the value and grid classes of the reservoir model: one whose pointer is
// shared on clone and one that is copied on clone.

#include "objdb/Attribute.h"
#include "objdb/db_ObjectStream.h"
#include "objdb/db_Persistent.h"

class SharedTarget : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class SharedTarget";
  SharedTarget() = default;
  explicit SharedTarget(int tag) : tag(tag) {}
  void read(db_ObjectStream& stream) override { stream.readInt(tag); }
  void write(db_ObjectStream& stream) override { stream.writeInt(tag); }
  const char* className() const override { return kClassKey; }
  int tag = 0;
};

class CopiedTarget : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class CopiedTarget";
  CopiedTarget() = default;
  explicit CopiedTarget(int tag) : tag(tag) {}
  void read(db_ObjectStream& stream) override { stream.readInt(tag); }
  void write(db_ObjectStream& stream) override { stream.writeInt(tag); }
  const char* className() const override { return kClassKey; }
  int tag = 0;
};

template <>
struct AttrTarget<CopiedTarget> {
  static const char* classKey() { return CopiedTarget::kClassKey; }
  static CopiedTarget* copy(CopiedTarget* target) { return new CopiedTarget(target->tag); }
};

// Registers the object database classes, the attribute classes and the two
// targets.
void registerTestCreators();
