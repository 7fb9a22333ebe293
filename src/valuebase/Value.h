#pragma once

// The spatially varying scalar of the reservoir model. Attribute sets hold
// values as Attr<Value*>, through the value's token (objdb/Holds.h), or own
// the values the library made for them; the kinds (constants, linear
// functions, tables, contour surfaces) derive from this base.

#include "objdb/Attribute.h"
#include "objdb/Holds.h"
#include "objdb/db_Persistent.h"

class Value : public db_Persistent, public objdb::Holdable {
 public:
  static constexpr const char* kClassKey = "class Value";

  ~Value() override { objdb::noticeFreedIfHeld(*this, this); }

  // 0 when the value is defined at the point, with the result in `out`;
  // 1 when it is not, with `out` unchanged. Missing coordinates count as 0.
  virtual int getValue(double x, double y, double z, double& out) const = 0;
  virtual int getValue(double x, double y, double& out) const = 0;
  virtual int getValue(double x, double& out) const = 0;
  virtual int getValue(double& out) const = 0;
  // A new value of the same kind, owned by the caller, with the kind's own
  // data; its offset is 0 and its multiplier 1.
  virtual Value* cloneValue() const = 0;

  double getOffset() const { return offset_; }
  void setOffset(double offset) { offset_ = offset; }
  double getMultiplier() const { return multiplier_; }
  void setMultiplier(double multiplier) { multiplier_ = multiplier; }

 protected:
  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // multiplier × (offset + f)
  double scaled(double f) const { return multiplier_ * (offset_ + f); }

 private:
  double offset_ = 0.0;
  double multiplier_ = 1.0;
};

// A clone of a set copies the values it owns.
template <>
struct AttrTarget<Value> {
  static const char* classKey() { return Value::kClassKey; }
  static Value* copy(Value* value) { return value->cloneValue(); }
};
