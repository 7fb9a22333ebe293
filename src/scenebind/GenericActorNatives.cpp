#include <array>
#include <cstdint>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"

namespace scenebind {

// The 19 methods of the Java GenericActor, in its method order. Methods 2, 4, 11 and 12 have no
// effect and read nothing; 6, 13, 16 and 17 read their arguments and ignore them. The unused
// methods' names are the tables' own (Java calls them by index).
namespace GenericActorNatives {
namespace {

using Header = NativeHeader<GenericActor>;
using M = wire::MethodsOf<GenericActor>;
using Colour = GenericActor::Colour;
using D3 = GenericActor::Point;

void beginUpdate(GenericActor& actor) {
  actor.clear();
}
void endUpdate(GenericActor& actor) {
  actor.updateBounds();
}
void setVisible(GenericActor& actor, bool visible) {
  actor.setVisible(visible);
}
// Pattern 0xFFFF draws solid lines.
void setLineStipple(GenericActor& actor, int32_t factor, uint16_t pattern) {
  actor.setLineStipple(factor, static_cast<int16_t>(pattern));
}
// The bytes are stepped over, never copied: the count is checked against the bytes the command
// holds, and no buffer of that size is made.
void skipByteArray(GenericActor&, wire::SkippedBytes) {}
void addPoint(GenericActor& actor, const Colour& colour, const D3& p) {
  actor.addPoint(colour, p);
}
void addLine(GenericActor& actor, const Colour& colour, const D3& p, const D3& q) {
  actor.addLine(colour, p, q);
}
// Face records carry three doubles that are not used before their corners.
void addQuad(GenericActor& actor, const Colour& colour, const D3&, const D3& a, const D3& b,
             const D3& c, const D3& d) {
  actor.addQuad(colour, a, b, c, d);
}
void addTriangle(GenericActor& actor, const Colour& colour, const D3&, const D3& a, const D3& b,
                 const D3& c) {
  actor.addTriangle(colour, a, b, c);
}
void skipFlag(GenericActor&, bool) {}
void setWireframe(GenericActor& actor, bool outline) {
  actor.setWireframe(outline);
}
void setLineWidth(GenericActor& actor, double width) {
  actor.setLineWidth(width);
}
void skipDouble(GenericActor&, double) {}
void skipColor(GenericActor&, const Colour&) {}
void setPointSize(GenericActor& actor, double size) {
  actor.setPointSize(size);
}

const Header::MethodEntry methods[] = {
    M::method<"beginUpdate", "()V", &beginUpdate>(),
    M::method<"endUpdate", "()V", &endUpdate>(),
    M::method<"unused2", "()V", &wire::doNothing<GenericActor>>(),
    M::method<"setVisible", "(Z)V", &setVisible>(),
    M::method<"unused4", "()V", &wire::doNothing<GenericActor>>(),
    M::method<"setLineStipple", "(IC)V", &setLineStipple>(),
    M::method<"skipByteArray", "(*B)V", &skipByteArray>(),
    M::method<"addPoint", "([4F[3D)V", &addPoint>(),
    M::method<"addLine", "([4F[3D[3D)V", &addLine>(),
    M::method<"addQuad", "([4F[3D[3D[3D[3D[3D)V", &addQuad>(),
    M::method<"addTriangle", "([4F[3D[3D[3D[3D)V", &addTriangle>(),
    M::method<"unused11", "()V", &wire::doNothing<GenericActor>>(),
    M::method<"unused12", "()V", &wire::doNothing<GenericActor>>(),
    M::method<"skipFlag", "(Z)V", &skipFlag>(),
    M::method<"setWireframe", "(Z)V", &setWireframe>(),
    M::method<"setLineWidth", "(D)V", &setLineWidth>(),
    M::method<"skipDouble", "(D)V", &skipDouble>(),
    M::method<"skipColor", "([4F)V", &skipColor>(),
    M::method<"setPointSize", "(D)V", &setPointSize>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<GenericActor>(&IRenderableNatives::header),
                      InheritedNativeRefMgr<GenericActor, IRenderable>::make(
                          IRenderableNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.GenericActor", methods);
  });
}

}  // namespace GenericActorNatives

}  // namespace scenebind
