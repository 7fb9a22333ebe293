#pragma once

// A container that hands out its child objects in its own order.

#include "themath/Object3D.h"

#include <functional>
#include <memory>

namespace render {

class IObject3DContainer {
 public:
  using Visitor = std::function<bool(const std::shared_ptr<Object3D>&)>;

  virtual ~IObject3DContainer() = default;
  // Calls the visitor for each child in order and stops at the first child
  // it answers false for; true when every child was accepted (also when
  // there are none). The visitor is gone when the call returns; an empty one
  // raises std::bad_function_call.
  virtual bool forEachObject(Visitor visitor) = 0;

 protected:
  // The walk every container does over its children.
  template <class Children>
  static bool visitInOrder(const Children& children, Visitor visitor) {
    if (!visitor) throw std::bad_function_call();
    for (const std::shared_ptr<Object3D>& child : children) {
      if (!visitor(child)) return false;
    }
    return true;
  }
};

}  // namespace render
