#pragma once

// What a scene object's geometry offers the pick code: the primitives of the
// source are tested against a request on behalf of the object that shows
// them. The primitive sources themselves live above this folder and extend
// this interface.

#include "render/PickRequest.h"

namespace primdata {
class ITextSrc;
}  // namespace primdata

namespace render {

class IPrimitiveSrc {
 public:
  virtual ~IPrimitiveSrc() = default;
  // Reports the primitives the request reaches through its callbacks, each
  // as a part of object.
  virtual void pick(const picking::ObjectPtr& object, const picking::PickRequest& request) = 0;
};

}  // namespace render
