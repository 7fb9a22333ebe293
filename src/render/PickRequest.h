#pragma once

// The record of one pick, handed down the scene's containers like a frame:
// the mode, the filters, the ray or the pick volume, and the callbacks hits
// are reported through. Copies are deep (callables and volume copied), so a
// container may change its copy for a child without touching the caller's.
// Calling an empty callable raises std::bad_function_call.

#include "themath/BoundingBox3.h"
#include "themath/ConvexHull3.h"
#include "themath/IObject.h"
#include "themath/Matrix4x4.h"
#include "themath/Scalar.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace render {

namespace picking {

// The kind of primitive that was hit; the primitive types supply the values
// other than the triangle's.
enum GeomType : int32_t {
  Triangle = 3,
};

using ObjectPtr = std::shared_ptr<IObject>;

struct PickRequest {
  enum Mode : int {
    RayPick = 0,     // primitives hit by the ray, through hitCallback
    VolumePick = 1,  // objects with a primitive in pickVolume, once each through objectCallback
    EveryObject = 2  // every eligible object through objectCallback, no geometric test
  };

  // Other values pick nothing.
  int mode = RayPick;
  // The filters: an empty one accepts everything.
  std::function<bool(GeomType)> kindFilter;
  std::function<bool(const ObjectPtr&)> objectFilter;
  // Asked for each primitive before its test.
  std::function<bool(const ObjectPtr&, GeomType)> objectKindFilter;
  // Carried along with the request; none of the scene classes reads it.
  std::function<void()> extra;
  // Where a box lies relative to the ray; containers narrow their
  // candidates with it.
  std::function<themath::SearchEnums::Containment(const themath::BoundingBox3<float>&)> boxTest;
  // A hit point is origin + t * direction, 0 <= t <= length.
  themath::LineSeg3<float> ray{};
  // The object, the hit point, the transform of a wrapper that carried the
  // ray into a child's frame (null in the caller's own frame), the kind and
  // the normal.
  std::function<void(const ObjectPtr&, const themath::Scalar3<float>&,
                     const themath::Matrix4x4<float>*, GeomType, const themath::Scalar3<float>&)>
      hitCallback;
  themath::ConvexHull3<float> pickVolume;
  std::function<void(const ObjectPtr&)> objectCallback;
  // The viewing direction of a volume pick.
  themath::Scalar3<float> direction{};
};

// What picking deals in: the object handle and the scalar.
template <class Object, class Scalar>
struct PickTraits {
  using ObjectType = Object;
  using ScalarType = Scalar;
};

// Something that answers a pick through the request's callbacks.
template <class Traits>
class IPickable {
 public:
  virtual ~IPickable() = default;
  virtual void pick(const PickRequest& request) = 0;
};

using ScenePickTraits = PickTraits<ObjectPtr, float>;

// Answers request for object by its mode, once the filter takes the object: a
// ray through pickRay(object, request); a volume through pickHull(object,
// request), the object reported when it answers true; every object reported
// as it is.
template <class PickRay, class PickHull>
void pickByMode(const ObjectPtr& object, const PickRequest& request, PickRay&& pickRay,
                PickHull&& pickHull) {
  if (request.objectFilter && !request.objectFilter(object)) return;
  switch (request.mode) {
    case PickRequest::RayPick:
      pickRay(object, request);
      break;
    case PickRequest::VolumePick:
      if (pickHull(object, request)) request.objectCallback(object);
      break;
    case PickRequest::EveryObject:
      request.objectCallback(object);
      break;
    default:
      break;
  }
}

}  // namespace picking

}  // namespace render
