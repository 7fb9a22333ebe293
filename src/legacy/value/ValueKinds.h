#pragma once

// The kinds of Value: constants, linear functions of position, tables against
// one coordinate, and the contour surfaces. Each kind answers the four
// evaluations of Value, forwarding the forms it does not evaluate itself.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "legacy/core/Value.h"
#include "objdb/util_String.h"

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

// A surface interpolated between contour lines. The triangulation of the
// contour points comes from the Java application's mesher, which this layer
// does not reach yet: it behaves as a layer whose mesher is unavailable, which
// has no output nodes. Evaluation then answers 0 and leaves `out` unchanged,
// its record holds no nodes and its clone is empty.
class ValueContour2D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueContour2D";

  ValueContour2D() = default;

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override { return new ValueContour2D(); }

  // Stored nodes are read and, with no mesher to take them, dropped.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
};

// Contour layers stacked at ascending depths (z), interpolated between them.
// Layers come from the contour reader and need the mesher of their layers, so
// a stack here has none yet: it is undefined everywhere (1), like any stack
// without layers, and keeps only its name.
class ValueContour3D final : public Value {
 public:
  static constexpr const char* kClassKey = "class ValueContour3D";

  ValueContour3D() = default;

  const util_String& getName() const { return name_; }
  void setName(const util_String& name) { name_ = name; }

  int getValue(double x, double y, double z, double& out) const override;
  int getValue(double x, double y, double& out) const override;
  int getValue(double x, double& out) const override;
  int getValue(double& out) const override;
  Value* cloneValue() const override;

  // The record of a stack without layers: count 0 and the name. A record
  // with layers raises an error.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

 private:
  util_String name_;
};

// Registers the creators of the value attribute, Attr<Value*>, and of the
// value kinds a file can hold here: ValueConst, ValueLinear2D, ValueLinear3D
// and ValueTable1D. The contour kinds are left out until their layers can be
// triangulated again after reading.
void registerValueCreators();
