#include "scenebind/DisplayObjectClasses.h"

#include <array>
#include <cstdint>
#include <memory>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "imaging/Image.h"
#include "scenebind/SceneClasses.h"

namespace scenebind {

// The file's own names, apart from those of the other binding files of a unity batch.
namespace display_object_natives {

using OverlayColour = scene::OverlayColor;
using WindowPoint = std::array<double, 2>;
using Matrix16 = std::array<double, 16>;

template <class T>
std::shared_ptr<ITypedNativeRefMgr<T>> renderableRefMgr() {
  return InheritedNativeRefMgr<T, IRenderable>::make(IRenderableNatives::header()->typedRefMgr());
}

}  // namespace display_object_natives

namespace CursorToolNatives {
namespace {

using namespace display_object_natives;
using scene::CursorTool;
using M = wire::MethodsOf<CursorTool>;

// The tool has no methods: Java sends its whole state as the init command whenever it changes.
// Everything is read before anything is set, so a command cut short changes nothing. The drag
// rectangle is drawn only while both the drag is active and its rectangle is shown.
void init(CursorTool& tool, bool visible, WindowPoint anchor, WindowPoint point, bool markerShown,
          const OverlayColour& crosshairColour, const OverlayColour& rectangleColour,
          const OverlayColour& markerColour, bool crosshairShown, bool dragActive,
          bool rectangleShown) {
  tool.setVisible(visible);
  tool.setAnchor(anchor[0], anchor[1]);
  tool.setDragState(point[0], point[1], rectangleShown, markerShown ? 1 : 0);
  tool.setColors(rectangleColour, markerColour, crosshairColour);
  tool.setFlags(crosshairShown, dragActive);
}

const Header::MethodEntry initEntry = M::init<"(Z[2D[2DZ[4F[4F[4FZZZ)V", &init>();

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<CursorTool>(&IRenderableNatives::header),
                      display_object_natives::renderableRefMgr<CursorTool>(),
                      "quenvale.scene3d.navtools.CursorTool", {}, {}, initEntry);
  });
}

}  // namespace CursorToolNatives

namespace GridSnapperDispNatives {
namespace {

using namespace display_object_natives;
using scene::GridDisplay;
using M = wire::MethodsOf<GridDisplay>;

// Each setter notifies only when a value changes.
void setColors(GridDisplay& grid, const OverlayColour& lines, const OverlayColour& points) {
  grid.setColors(lines, points);
}
void setFlags(GridDisplay& grid, bool lines, bool points) {
  grid.setFlags(lines, points);
}
void setSpacing(GridDisplay& grid, double spacing) {
  grid.setSpacing(spacing);
}
double getSpacing(GridDisplay& grid) {
  return grid.spacing();
}

const Header::MethodEntry methods[] = {
    M::method<"setColors", "([4F[4F)V", &setColors>(),
    M::method<"setFlags", "(ZZ)V", &setFlags>(),
    M::method<"setSpacing", "(D)V", &setSpacing>(),
    M::method<"getSpacing", "()D", &getSpacing>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<GridDisplay>(&IRenderableNatives::header),
                      display_object_natives::renderableRefMgr<GridDisplay>(),
                      "quenvale.scene3d.nativebuffered.GridSnapperDisp", methods);
  });
}

}  // namespace GridSnapperDispNatives

namespace OriginDispNatives {
namespace {

using namespace display_object_natives;
using scene::OriginDisp;
using M = wire::MethodsOf<OriginDisp>;

void setMatrix(OriginDisp& origin, const Matrix16& matrix) {
  origin.setMatrix(matrix);
}
Matrix16 getMatrix(OriginDisp& origin) {
  return origin.matrix();
}
void setColor(OriginDisp& origin, const OverlayColour& colour) {
  origin.setColor(colour);
}
OverlayColour getColor(OriginDisp& origin) {
  return origin.color();
}

const Header::MethodEntry methods[] = {
    M::method<"setMatrix", "([16D)V", &setMatrix>(),
    M::method<"getMatrix", "()[16D", &getMatrix>(),
    M::method<"setColor", "([4F)V", &setColor>(),
    M::method<"getColor", "()[4F", &getColor>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<OriginDisp>(&IRenderableNatives::header),
                      display_object_natives::renderableRefMgr<OriginDisp>(),
                      "quenvale.scene3d.nativebuffered.OriginDisp", methods);
  });
}

}  // namespace OriginDispNatives

namespace RasterObjNatives {
namespace {

using namespace display_object_natives;
using scene::RasterObj;
using M = wire::MethodsOf<RasterObj>;

// The raster keeps the rest of its texture source. Images are the objects of Java's NativeImage,
// the root of their own hierarchy, so its one reference manager holds them; key 0, or a key that
// names no image, leaves the raster without one.
void setImage(RasterObj& raster, wire::ObjectKey image) {
  imaging::TexSource source = raster.imageSource();
  source.image =
      image.key == 0 ? nullptr : RootNativeRefMgr<imaging::Image>::instance()->get(image.key);
  raster.setSource(source);
}
std::shared_ptr<imaging::IImage> getImage(RasterObj& raster) {
  return raster.imageSource().image;
}
void setAlpha(RasterObj& raster, float alpha) {
  raster.setColor({1, 1, 1, alpha});
}
void setHighlighted(RasterObj& raster, bool highlighted) {
  raster.setHighlighted(highlighted);
}
void setVisible(RasterObj& raster, bool visible) {
  raster.setVisible(visible);
}
void setTransform(RasterObj& raster, const Matrix16& matrix) {
  std::array<float, 16> transform;
  for (size_t i = 0; i < transform.size(); ++i) transform[i] = static_cast<float>(matrix[i]);
  raster.setTransform(transform);
}

const Header::MethodEntry methods[] = {
    M::method<"setImage", "(K)V", &setImage>(),
    M::method<"getImage", "()O", &getImage>(),
    M::method<"setAlpha", "(F)V", &setAlpha>(),
    M::method<"setHighlighted", "(Z)V", &setHighlighted>(),
    M::method<"setVisible", "(Z)V", &setVisible>(),
    M::method<"setTransform", "([16D)V", &setTransform>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<RasterObj>(&IRenderableNatives::header),
                      display_object_natives::renderableRefMgr<RasterObj>(),
                      "quenvale.scene3d.nativebuffered.RasterObj", methods);
  });
}

}  // namespace RasterObjNatives

}  // namespace scenebind
