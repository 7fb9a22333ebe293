#pragma once

// The descriptors of the Java scene classes of package
// quenvale.scene3d.nativebuffered that the library offers so far, each built
// once by its header function and registered under its Java class name:
//
//   IObject (abstract root)
//     Object3D (abstract)   0 expandBounds(K BoundsCalculator)  1 setVisible(Z)  2 isVisible()Z
//       IRenderable (abstract, no methods)
//         GenericActor      19 methods (GenericActorNatives.cpp)
//   BoundsCalculator (root) 0 getMin()[3D  1 getMax()[3D  2 reset()  3 addPoint([3D)
//                           4 addBox([6D)  5 addObjects(*I keys of Object3D objects)
//
// Every table is typed (bridge/TypedDispatch.h): the build writes the Java
// command writers of these classes from it.

#include "bridge/NativeHeader.h"
#include "scene/BoundsCalculator.h"
#include "scene/GenericActor.h"

namespace scenebind {

using gl::IRenderable;
using scene::BoundsCalculator;
using scene::GenericActor;

namespace IObjectNatives {
NativeHeader<IObject, AbstractNativeAllocator<IObject>>* header();
}
namespace Object3DNatives {
NativeHeader<Object3D, AbstractNativeAllocator<Object3D>>* header();
}
namespace IRenderableNatives {
NativeHeader<IRenderable, AbstractNativeAllocator<IRenderable>>* header();
}
namespace GenericActorNatives {
NativeHeader<GenericActor>* header();
}
namespace BoundsCalculatorNatives {
NativeHeader<BoundsCalculator<double>>* header();
}

// Builds and registers every descriptor above; the load routine calls it once.
void registerNativeClasses();

inline constexpr const char* kSceneClassPackage = "quenvale.scene3d.nativebuffered";

}  // namespace scenebind
