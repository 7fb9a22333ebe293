/*
 * Turns a stored value into a new one that evaluates to the encoded number, by recomputing a
 * table's points or by setting offset and multiplier on a clone; a kind that fits neither way is
 * refused by exception.
 */
#include "modules/ValueEncoding.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "values/ValueKinds.h"

Value* encodeValue(const Value& stored, double offset, double multiplier) {
  if (auto* table = dynamic_cast<const ValueTable1D*>(&stored)) {
    const int n = table->getNumPoints();
    std::vector<double> xs(static_cast<size_t>(n));
    std::vector<double> ys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      xs[static_cast<size_t>(i)] = table->getX(i);
      // With offset 10 and multiplier 1 a point of 0.3 becomes 10.3; with offset 0 and multiplier
      // -1 a point of 2000 becomes -2000.
      ys[static_cast<size_t>(i)] = multiplier * (offset + table->getY(i));
    }
    auto encoded = std::make_unique<ValueTable1D>();
    encoded->setData(n, xs.data(), ys.data());
    return encoded.release();
  }
  if (dynamic_cast<const ValueConst*>(&stored) != nullptr ||
      dynamic_cast<const ValueLinear2D*>(&stored) != nullptr ||
      dynamic_cast<const ValueLinear3D*>(&stored) != nullptr) {
    Value* encoded = stored.cloneValue();
    encoded->setOffset(offset);
    encoded->setMultiplier(multiplier);
    return encoded;
  }
  throw std::invalid_argument(std::string("a primary variable held as ") +
                              (stored.className() + 6) +
                              " cannot carry the encoding of its variable format");
}
