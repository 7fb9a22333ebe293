#pragma once

// The kinds of Value: constants, linear functions of position, tables against
// one coordinate, and the contour surfaces (ValueContour.h). Each kind answers the four
// evaluations of Value, forwarding the forms it does not evaluate itself.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "objdb/util_String.h"
#include "valuebase/Value.h"
#include "values/ValueContour.h"

// A constant; undefined until given a value.
class ValueConst final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueConst";

  ValueConst() = default;
  explicit ValueConst(double constant) : defined_(1), constant_(constant) {}

  void setValue(double constant) {
    constant_ = constant;
    defined_ = 1;
  }
  double constant() const { return constant_; }
  bool isDefined() const { return defined_ != 0; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override { return new ValueConst(constant_); }

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  int32_t defined_ = 0;
  double constant_ = 0.0;
};

// x·slopeX + constant + y·slopeY; z is ignored.
class ValueLinear2D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueLinear2D";

  ValueLinear2D() = default;

  void setValue(double constant, double slopeX, double slopeY);
  double getConstant() const { return constant_; }
  double getSlopeX() const { return slopeX_; }
  double getSlopeY() const { return slopeY_; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  int32_t defined_ = 0;
  double constant_ = 0.0;
  double slopeX_ = 0.0;
  double slopeY_ = 0.0;
};

// x·slopeX + constant + y·slopeY + z·slopeZ.
class ValueLinear3D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueLinear3D";

  ValueLinear3D() = default;

  void setValue(double constant, double slopeX, double slopeY, double slopeZ);
  double getConstant() const { return constant_; }
  double getSlopeX() const { return slopeX_; }
  double getSlopeY() const { return slopeY_; }
  double getSlopeZ() const { return slopeZ_; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  int32_t defined_ = 0;
  double constant_ = 0.0;
  double slopeX_ = 0.0;
  double slopeY_ = 0.0;
  double slopeZ_ = 0.0;
};

// Linear interpolation in a table of points ascending in x, constant beyond
// its ends. Offset and multiplier do not apply to tables. The x values are
// always finite and strictly ascending: the setters refuse others, and a
// record that holds others is a damaged file.
class ValueTable1D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueTable1D";

  ValueTable1D() = default;

  // Replaces the y of a point with this x, else inserts the point in order.
  // Raises std::invalid_argument, with the table unchanged, for an x that is
  // not finite.
  void addPoint(double x, double y);
  // The first n values of xs and ys. Raises std::invalid_argument, with the
  // table unchanged, unless the x values are finite and strictly ascending.
  void setData(int n, const double* xs, const double* ys);
  int getNumPoints() const { return static_cast<int>(xs_.size()); }
  double getX(int i) const { return xs_.at(static_cast<size_t>(i)); }
  double getY(int i) const { return ys_.at(static_cast<size_t>(i)); }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  // An empty table is undefined (1).
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  std::vector<double> xs_;
  std::vector<double> ys_;
};

// Registers the creators of the value attribute, Attr<Value*>, and of the
// value kinds: ValueConst, ValueLinear2D, ValueLinear3D, ValueTable1D,
// ValueContour2D and ValueContour3D.
void registerValueCreators();
