/*
 * Resizes, loads and stores the coefficient array and registers its creators. Array and count are
 * replaced together, after the new array is filled, so an exception before that leaves the
 * polynomial as it was.
 */
#include "valuebase/PolyFunc.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"

PolyFunc::PolyFunc(int n) {
  setSize(n);
}

void PolyFunc::setSize(int n) {
  if (n < 0)
    throw std::invalid_argument("a polynomial cannot have " + std::to_string(n) + " coefficients");
  auto fresh = std::make_unique<double[]>(static_cast<size_t>(n));
  // Shrinking from 3 to 2 drops the last coefficient; growing from 2 to 3 leaves the third at
  // make_unique's 0.0.
  std::copy_n(coefficients_.get(), std::min(n, count_), fresh.get());
  coefficients_ = std::move(fresh);
  count_ = n;
}

void PolyFunc::read(db_ObjectStream& stream) {
  int32_t n = 0;
  stream.readInt(n);
  stream.checkCount(n, kMinIntBytes);
  auto fresh = std::make_unique<double[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) stream.readDouble(fresh[static_cast<size_t>(i)]);
  coefficients_ = std::move(fresh);
  count_ = n;
}

void PolyFunc::write(db_ObjectStream& stream) {
  stream.writeInt(count_);
  for (int32_t i = 0; i < count_; ++i) stream.writeDouble(coefficients_[static_cast<size_t>(i)]);
}

void registerPolyFuncCreators() {
  registerCreator<PolyFunc>();
  registerAttrCreator<PolyFunc*>();
}
