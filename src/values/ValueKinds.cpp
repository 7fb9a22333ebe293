#include "values/ValueKinds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "objdb/Attribute.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"

// --- ValueConst: every form evaluates the constant.

int ValueConst::getValue(double, double, double, double& out) const {
  return getValue(out);
}
int ValueConst::getValue(double, double, double& out) const {
  return getValue(out);
}
int ValueConst::getValue(double, double& out) const {
  return getValue(out);
}
int ValueConst::getValue(double& out) const {
  if (defined_ == 0) return 1;
  out = scaled(constant_);
  return 0;
}

void ValueConst::read(db_ObjectStream& stream) {
  stream.readDouble(constant_);
  defined_ = 1;
}

void ValueConst::write(db_ObjectStream& stream) {
  stream.writeDouble(constant_);
}

// --- ValueLinear2D: evaluates (x, y); missing coordinates are 0.

void ValueLinear2D::setValue(double constant, double slopeX, double slopeY) {
  constant_ = constant;
  slopeX_ = slopeX;
  slopeY_ = slopeY;
  defined_ = 1;
}

int ValueLinear2D::getValue(double x, double y, double, double& out) const {
  if (defined_ == 0) return 1;
  out = scaled(x * slopeX_ + constant_ + y * slopeY_);
  return 0;
}
int ValueLinear2D::getValue(double x, double y, double& out) const {
  return getValue(x, y, 0.0, out);
}
int ValueLinear2D::getValue(double x, double& out) const {
  return getValue(x, 0.0, 0.0, out);
}
int ValueLinear2D::getValue(double& out) const {
  return getValue(0.0, 0.0, 0.0, out);
}

Value* ValueLinear2D::cloneValue() const {
  auto* copy = new ValueLinear2D();
  copy->setValue(constant_, slopeX_, slopeY_);
  return copy;
}

void ValueLinear2D::read(db_ObjectStream& stream) {
  stream.readDouble(constant_);
  stream.readDouble(slopeX_);
  stream.readDouble(slopeY_);
  defined_ = 1;
}

void ValueLinear2D::write(db_ObjectStream& stream) {
  stream.writeDouble(constant_);
  stream.writeDouble(slopeX_);
  stream.writeDouble(slopeY_);
}

// --- ValueLinear3D

void ValueLinear3D::setValue(double constant, double slopeX, double slopeY, double slopeZ) {
  constant_ = constant;
  slopeX_ = slopeX;
  slopeY_ = slopeY;
  slopeZ_ = slopeZ;
  defined_ = 1;
}

int ValueLinear3D::getValue(double x, double y, double z, double& out) const {
  if (defined_ == 0) return 1;
  out = scaled(x * slopeX_ + constant_ + y * slopeY_ + z * slopeZ_);
  return 0;
}
int ValueLinear3D::getValue(double x, double y, double& out) const {
  return getValue(x, y, 0.0, out);
}
int ValueLinear3D::getValue(double x, double& out) const {
  return getValue(x, 0.0, 0.0, out);
}
int ValueLinear3D::getValue(double& out) const {
  return getValue(0.0, 0.0, 0.0, out);
}

Value* ValueLinear3D::cloneValue() const {
  auto* copy = new ValueLinear3D();
  copy->setValue(constant_, slopeX_, slopeY_, slopeZ_);
  return copy;
}

void ValueLinear3D::read(db_ObjectStream& stream) {
  stream.readDouble(constant_);
  stream.readDouble(slopeX_);
  stream.readDouble(slopeY_);
  stream.readDouble(slopeZ_);
  defined_ = 1;
}

void ValueLinear3D::write(db_ObjectStream& stream) {
  stream.writeDouble(constant_);
  stream.writeDouble(slopeX_);
  stream.writeDouble(slopeY_);
  stream.writeDouble(slopeZ_);
}

// --- ValueTable1D: evaluates x.

namespace {

// Why xs cannot be the x values of a table (finite and strictly ascending,
// which the interval search of every evaluation relies on), or empty when
// they can.
std::string tableFault(const double* xs, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(xs[i])) return "x " + std::to_string(i) + " is not a finite number";
    if (i > 0 && !(xs[i - 1] < xs[i]))
      return "x " + std::to_string(i) + " does not ascend from the x before it";
  }
  return {};
}

}  // namespace

void ValueTable1D::addPoint(double x, double y) {
  if (!std::isfinite(x)) throw std::invalid_argument("addPoint: x is not a finite number");
  auto at = std::lower_bound(xs_.begin(), xs_.end(), x);
  size_t i = static_cast<size_t>(at - xs_.begin());
  if (at != xs_.end() && *at == x) {
    ys_[i] = y;
    return;
  }
  xs_.insert(at, x);
  ys_.insert(ys_.begin() + static_cast<std::ptrdiff_t>(i), y);
}

void ValueTable1D::setData(int n, const double* xs, const double* ys) {
  size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  const std::string fault = tableFault(xs, count);
  if (!fault.empty()) throw std::invalid_argument("setData: " + fault);
  xs_.assign(xs, xs + count);
  ys_.assign(ys, ys + count);
}

int ValueTable1D::getValue(double x, double, double, double& out) const {
  return getValue(x, out);
}
int ValueTable1D::getValue(double x, double, double& out) const {
  return getValue(x, out);
}
int ValueTable1D::getValue(double& out) const {
  return getValue(0.0, out);
}
int ValueTable1D::getValue(double x, double& out) const {
  size_t n = xs_.size();
  if (n == 0) return 1;
  if (n == 1 || x < xs_[0]) {
    out = ys_[0];
  } else if (x >= xs_[n - 1]) {
    out = ys_[n - 1];
  } else {
    // The interval k with xs[k] <= x < xs[k + 1]. A NaN x passes the tests
    // above and finds no interval: the last one is taken, and out is NaN.
    size_t k = static_cast<size_t>(std::upper_bound(xs_.begin(), xs_.end(), x) - xs_.begin());
    k = std::clamp<size_t>(k, 1, n - 1) - 1;
    out = (ys_[k + 1] - ys_[k]) / (xs_[k + 1] - xs_[k]) * (x - xs_[k]) + ys_[k];
  }
  return 0;
}

Value* ValueTable1D::cloneValue() const {
  auto* copy = new ValueTable1D();
  copy->xs_ = xs_;
  copy->ys_ = ys_;
  return copy;
}

void ValueTable1D::read(db_ObjectStream& stream) {
  int32_t n = 0;
  stream.readInt(n);
  // Two numbers per point, each at least as long as the shortest int in
  // either file form; a count the remaining bytes cannot hold is damage.
  stream.checkCount(n, 2 * kMinIntBytes);
  std::vector<double> xs(static_cast<size_t>(n));
  std::vector<double> ys(static_cast<size_t>(n));
  for (double& x : xs) stream.readDouble(x);
  for (double& y : ys) stream.readDouble(y);
  const std::string fault = tableFault(xs.data(), xs.size());
  if (!fault.empty()) stream.damaged("a table of values is damaged: " + fault);
  xs_ = std::move(xs);
  ys_ = std::move(ys);
}

void ValueTable1D::write(db_ObjectStream& stream) {
  stream.writeInt(static_cast<int32_t>(xs_.size()));
  for (double& x : xs_) stream.writeDouble(x);
  for (double& y : ys_) stream.writeDouble(y);
}

void registerValueCreators() {
  registerAttrCreator<Value*>();
  registerCreator<ValueConst>(ValueConst::kClassKey);
  registerCreator<ValueLinear2D>(ValueLinear2D::kClassKey);
  registerCreator<ValueLinear3D>(ValueLinear3D::kClassKey);
  registerCreator<ValueTable1D>(ValueTable1D::kClassKey);
  registerCreator<ValueContour2D>(ValueContour2D::kClassKey);
  registerCreator<ValueContour3D>(ValueContour3D::kClassKey);
}
