#pragma once

// The kinds of Value: constants, linear functions of position, tables against
// one coordinate, and the contour surfaces (ValueContour.h). Each kind answers the four
// evaluations of Value, forwarding the forms it does not evaluate itself.

#include <array>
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
  // Holders read nothing from here on (objdb/Holds.h).
  ~ValueConst() override { cutHolds(); }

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

// x·slopeX + constant + y·slopeY, for three axes (ValueLinear3D) plus
// z·slopeZ; with two (ValueLinear2D) z is ignored. Coordinates a form leaves
// out are 0. Undefined until given a value.
template <int Axes>
class ValueLinear final : public Value {
  static_assert(Axes == 2 || Axes == 3);

 public:
  static constexpr const char* kClassKey =
      Axes == 2 ? "class ValueLinear2D" : "class ValueLinear3D";

  ValueLinear() = default;
  // Holders read nothing from here on (objdb/Holds.h).
  ~ValueLinear() override { cutHolds(); }

  void setValue(double constant, double slopeX, double slopeY) requires(Axes == 2) {
    set(constant, {slopeX, slopeY});
  }
  // A member template, so that an explicit instantiation of the two-axis kind does not
  // instantiate it (some compilers instantiate members whose constraints fail).
  template <int A = Axes>
  void setValue(double constant, double slopeX, double slopeY, double slopeZ) requires(A == 3) {
    set(constant, {slopeX, slopeY, slopeZ});
  }
  double getConstant() const { return constant_; }
  double getSlopeX() const { return slopes_[0]; }
  double getSlopeY() const { return slopes_[1]; }
  double getSlopeZ() const requires(Axes == 3) { return slopes_[2]; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  // The record: the constant, then the slopes in axis order.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  void set(double constant, const std::array<double, Axes>& slopes);

  int32_t defined_ = 0;
  double constant_ = 0.0;
  std::array<double, Axes> slopes_{};
};

using ValueLinear2D = ValueLinear<2>;
using ValueLinear3D = ValueLinear<3>;
extern template class ValueLinear<2>;
extern template class ValueLinear<3>;

// Linear interpolation in a table of points ascending in x, constant beyond
// its ends. Offset and multiplier do not apply to tables. The x values are
// always finite and strictly ascending: the setters refuse others, and a
// record that holds others is a damaged file.
class ValueTable1D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueTable1D";

  ValueTable1D() = default;
  // Holders read nothing from here on (objdb/Holds.h).
  ~ValueTable1D() override { cutHolds(); }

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
