#pragma once

// The persistent polynomial of the document model: a list of coefficients.
// Attribute sets hold polynomials as Attr<PolyFunc*>, through the
// polynomial's token (objdb/Holds.h), or own those the library made for them.

#include <cstdint>
#include <memory>

#include "objdb/Attribute.h"
#include "objdb/Holds.h"
#include "objdb/db_Persistent.h"

class PolyFunc : public db_Persistent, public objdb::Holdable {
 public:
  static constexpr const char* kClassKey = "class PolyFunc";

  PolyFunc() = default;
  // n coefficients, each 0.0 until set.
  explicit PolyFunc(int n);
  PolyFunc(const PolyFunc&) = delete;
  PolyFunc& operator=(const PolyFunc&) = delete;
  ~PolyFunc() override {
    cutHolds();
    objdb::noticeFreedIfHeld(*this, this);
  }

  // Record: the count, then that many doubles.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }

  int getSize() const { return count_; }
  // The index must lie in 0 .. getSize() - 1 (the natives check it).
  double getCoeff(int i) const { return coefficients_[static_cast<size_t>(i)]; }
  void setCoeff(int i, double value) { coefficients_[static_cast<size_t>(i)] = value; }
  bool isIndex(int i) const { return i >= 0 && i < count_; }
  // A new array of n coefficients keeping the first min(n, old count); the
  // further ones are 0.0. A negative n raises std::invalid_argument.
  void setSize(int n);

 private:
  std::unique_ptr<double[]> coefficients_;
  int32_t count_ = 0;
};

// A polynomial is shared on clone; one that a set owns is copied, so that the
// clone owns its own.
template <>
struct AttrOwnedCopy<PolyFunc> {
  static PolyFunc* copy(PolyFunc* poly) {
    auto* made = new PolyFunc(poly->getSize());
    for (int i = 0; i < poly->getSize(); ++i) made->setCoeff(i, poly->getCoeff(i));
    return made;
  }
};

// Registers "class PolyFunc" and the creator of Attr<PolyFunc*>.
void registerPolyFuncCreators();
