/*
 * Turns one static bridge call into a pick on a scene object. The object key is looked up among
 * the registered Object3D objects, the object is cast to its picking interface, and a PickRequest
 * whose filters pass everything is run on it. The request's callbacks capture locals of the same
 * call by reference, and those locals become the reply once the pick has returned. The method
 * table ties the function to its wire signature, and registerPicker hands that table to the bridge
 * under the Java class name.
 */
#include "PickerNatives.h"

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include "bridge/TypedDispatch.h"
#include "render/PickRequest.h"
#include "scenebind/SceneClasses.h"
#include "themath/SearchTests.h"

namespace bridgetest {
namespace {

namespace picking = render::picking;

// A tag class: the picker has only a static method.
struct Picker {
  virtual ~Picker() = default;
};

using F3 = std::array<float, 3>;

std::tuple<int32_t, F3> pick(wire::ObjectKey key, int32_t mode, F3 origin, F3 direction,
                             float length) {
  std::shared_ptr<Object3D> object = scenebind::Object3DNatives::header()->get(key.key);
  auto* pickable = dynamic_cast<picking::IPickable<picking::ScenePickTraits>*>(object.get());
  // An unknown key ends here too: a dynamic_cast of a null pointer gives null.
  if (pickable == nullptr) return {-1, F3{}};
  picking::PickRequest request;
  request.mode = mode;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType) { return true; };
  request.ray = {
      {origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]}, length};
  // Containers (a model scene) search their boxes with the ray's own box test.
  request.boxTest = themath::LineRTreeTest<float>(request.ray.origin, request.ray.direction, 0.0f,
                                                  request.ray.length, 1e-4f);
  int32_t count = 0;
  F3 first{};
  request.hitCallback = [&](const picking::ObjectPtr&, const themath::Scalar3<float>& point,
                            const themath::Matrix4x4<float>*, picking::GeomType kind,
                            const themath::Scalar3<float>&) {
    if (kind != picking::Triangle) return;
    // Keeps the first point reported, which need not be the nearest one; later hits only raise the
    // count.
    if (count++ == 0) first = {point.x, point.y, point.z};
  };
  request.objectCallback = [&](const picking::ObjectPtr&) { ++count; };
  pickable->pick(request);
  return {count, first};
}

using Header = NativeHeader<Picker, AbstractNativeAllocator<Picker>>;

const Header::StaticEntry statics[] = {
    wire::MethodsOf<Picker>::staticMethod<"pick", "(KI[3F[3FF)I[3F", &pick>(),
};

}  // namespace

void registerPicker() {
  // The static local is built on the first call only, and the header is never deleted.
  static auto* header = new Header(rootForwarder<Picker>(), RootNativeRefMgr<Picker>::instance(),
                                   "quenvale.io.nativexfer.testclasses.Picker", {}, statics);
  (void)header;
}

}  // namespace bridgetest
