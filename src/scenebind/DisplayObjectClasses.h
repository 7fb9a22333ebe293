#pragma once

// The descriptors of the display objects Java puts in scenes besides its
// geometry, each an IRenderable (the generic actor's is in SceneClasses.h):
//
//   quenvale.scene3d.navtools.CursorTool     no methods; init: the tool's whole state
//   GridSnapperDisp (scene::GridDisplay)     0 setColors([4F[4F)  1 setFlags(ZZ)
//                                            2 setSpacing(D)  3 getSpacing()D
//   OriginDisp                               0 setMatrix([16D)  1 getMatrix()[16D
//                                            2 setColor([4F)  3 getColor()[4F
//   RasterObj                                0 setImage(K NativeImage)  1 getImage()O
//                                            2 setAlpha(F)  3 setHighlighted(Z)
//                                            4 setVisible(Z)  5 setTransform([16D)

#include "bridge/NativeHeader.h"
#include "scene/Overlays.h"
#include "scene/RasterObj.h"

namespace scenebind {

inline constexpr const char* kNavToolsPackage = "quenvale.scene3d.navtools";

namespace CursorToolNatives {
using Header = NativeHeader<scene::CursorTool>;
Header* header();
}  // namespace CursorToolNatives

namespace GridSnapperDispNatives {
using Header = NativeHeader<scene::GridDisplay>;
Header* header();
}  // namespace GridSnapperDispNatives

namespace OriginDispNatives {
using Header = NativeHeader<scene::OriginDisp>;
Header* header();
}  // namespace OriginDispNatives

namespace RasterObjNatives {
using Header = NativeHeader<scene::RasterObj>;
Header* header();
}  // namespace RasterObjNatives

}  // namespace scenebind
