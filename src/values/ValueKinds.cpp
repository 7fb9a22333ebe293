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

// --- ValueLinear2D and ValueLinear3D: evaluate (x, y) or (x, y, z); missing
// coordinates are 0.

template <int Axes>
void ValueLinear<Axes>::set(double constant, const std::array<double, Axes>& slopes) {
  constant_ = constant;
  slopes_ = slopes;
  defined_ = 1;
}

template <int Axes>
int ValueLinear<Axes>::getValue(double x, double y, [[maybe_unused]] double z, double& out) const {
  if (defined_ == 0) return 1;
  double sum = x * slopes_[0] + constant_ + y * slopes_[1];
  if constexpr (Axes == 3) sum += z * slopes_[2];
  out = scaled(sum);
  return 0;
}
template <int Axes>
int ValueLinear<Axes>::getValue(double x, double y, double& out) const {
  return getValue(x, y, 0.0, out);
}
template <int Axes>
int ValueLinear<Axes>::getValue(double x, double& out) const {
  return getValue(x, 0.0, 0.0, out);
}
template <int Axes>
int ValueLinear<Axes>::getValue(double& out) const {
  return getValue(0.0, 0.0, 0.0, out);
}

template <int Axes>
Value* ValueLinear<Axes>::cloneValue() const {
  auto* copy = new ValueLinear();
  copy->set(constant_, slopes_);
  return copy;
}

template <int Axes>
void ValueLinear<Axes>::read(db_ObjectStream& stream) {
  stream.readDouble(constant_);
  for (double& slope : slopes_) stream.readDouble(slope);
  defined_ = 1;
}

template <int Axes>
void ValueLinear<Axes>::write(db_ObjectStream& stream) {
  stream.writeDouble(constant_);
  for (const double slope : slopes_) stream.writeDouble(slope);
}

template class ValueLinear<2>;
template class ValueLinear<3>;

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
