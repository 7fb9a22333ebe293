#pragma once

// Something whose parts can be found by an R-tree search over their boxes.
// The trims of faces implement it over their 2D curves.

#include <functional>

#include "themath/BoundingBox3.h"

namespace themath {

template <class P, class T>
class IGeomSearchable {
 public:
  using Test = std::function<SearchEnums::Containment(const BoundingBox3<T>&)>;
  using Callback = std::function<void(P&, SearchEnums::Containment)>;

  virtual ~IGeomSearchable() = default;
  // Calls back for each part whose box the test accepts, with the test's
  // answer for that box. A callback may end the search by throwing SearchHalt.
  virtual void search(const Test& test, const Callback& callback) = 0;
};

}  // namespace themath
