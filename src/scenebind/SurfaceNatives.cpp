#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/WireText.h"

// The method tables of the surface classes. Sizes and rectangles travel as arrays of int32
// (width before height; x, y, width, height).

namespace scenebind {

using gl::RenderSurface;
using panel::RenderBuffer;
using panel::RenderFile;
using panel::VirtualRenderSurface;
using surface::ConcreteRenderSurface;
using surface::RenderWindow;
using Size2 = std::array<int32_t, 2>;
using Rect = std::array<int32_t, 4>;

std::shared_ptr<RenderBuffer> makeRenderBuffer() {
  return std::make_shared<RenderBuffer>(nullptr);
}
std::shared_ptr<RenderFile> makeRenderFile() {
  return std::make_shared<RenderFile>(nullptr);
}

namespace ARenderSurfaceNatives {
namespace {

using M = wire::MethodsOf<RenderSurface>;

// A surface without a root panel has nothing to lay out.
void layoutRoot(RenderSurface& surface) {
  if (surface.panel() != nullptr) surface.layoutPanel({});
}
// Key 0 takes the root panel away; any other key must name a live panel.
void setRoot(RenderSurface& surface, wire::ObjectKey panel) {
  if (panel.key == 0) {
    surface.setPanel(nullptr);
    return;
  }
  surface.setPanel(liveObject(RenderPanelNatives::header(), panel.key));
}
std::shared_ptr<gl::IRenderPanel> getRoot(RenderSurface& surface) {
  return surface.panel();
}
void setSize(RenderSurface& surface, Size2 size) {
  surface.setSize(0, {size[0], size[1]});
}
Size2 getSize(RenderSurface& surface) {
  auto [width, height] = surface.size(0);
  return {width, height};
}

// The surface render properties Java sets, by the ids of their keys in the surface's property
// set: yes/no/auto as an int32, the anisotropy limit as a double narrowed to a float.
constexpr uint32_t kYesNoAutoId = 633075;
constexpr uint32_t kMaxAnisotropyId = 717615;
using RenderProperty =
    wire::Keyed<wire::Table<int32_t, "PROPERTY_", "surface render property",
                            wire::Row<kYesNoAutoId, "YES_NO_AUTO", int32_t>,
                            wire::Row<kMaxAnisotropyId, "MAX_ANISOTROPY", double>>>;

void setRenderProperty(RenderSurface& surface, const RenderProperty& property) {
  std::shared_ptr<gl::rendersurface::Properties> properties = surface.properties();
  if (property.is<kYesNoAutoId>()) {
    const int32_t value = property.get<kYesNoAutoId>();
    if (value < gl::rendersurface::No || value > gl::rendersurface::Auto) {
      throw std::invalid_argument("A yes/no/auto surface option takes 0, 1 or 2, not " +
                                  std::to_string(value));
    }
    if (properties != nullptr) {
      properties->set(gl::rendersurface::kYesNoAutoOption,
                      static_cast<gl::rendersurface::YesNoAuto>(value));
    }
    return;
  }
  const auto value = static_cast<float>(property.get<kMaxAnisotropyId>());
  // A NaN never equals the value held, so it is always stored.
  if (properties != nullptr && !(properties->get(gl::rendersurface::kMaxAnisotropy) == value)) {
    properties->set(gl::rendersurface::kMaxAnisotropy, value);
  }
}

std::u16string utf16OfWide(const std::wstring& text) {
  std::u16string units;
  for (wchar_t c : text) {
    auto code = static_cast<uint32_t>(c);
    if (code >= 0x10000 && code < 0x110000) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code < 0x110000 ? code : 0xFFFD);
    }
  }
  return units;
}
std::array<int32_t, 3> versionOf(const gl::GLVersion& version) {
  return {static_cast<int32_t>(version.major), static_cast<int32_t>(version.minor),
          static_cast<int32_t>(version.release)};
}
// Vendor, renderer and GL version texts, the GL version's numbers and the text after them, the
// GLSL version text, numbers and rest, and the driver build number.
using GLInfoReply =
    std::tuple<std::u16string, std::u16string, std::u16string, std::array<int32_t, 3>,
               std::u16string, std::u16string, std::array<int32_t, 3>, std::u16string, int32_t>;
GLInfoReply getGLInfo(RenderSurface& surface) {
  const gl::GLInfo& info = surface.glInfo();
  return {utf16OfWide(info.vendor),
          utf16OfWide(info.renderer),
          utf16OfWide(info.glVersionText),
          versionOf(info.glVersion),
          utf16OfWide(info.glVersionRest),
          utf16OfWide(info.glslVersionText),
          versionOf(info.glslVersion),
          utf16OfWide(info.glslVersionRest),
          info.intelBuild};
}
int32_t getVendorKind(RenderSurface& surface) {
  return surface.vendor();
}
std::tuple<bool, bool, float, int32_t> getDriverQuirks(RenderSurface& surface) {
  gl::DriverWorkarounds w = surface.driverWorkarounds();
  return {w.switchA, w.switchB, w.floatLimit, w.intLimit};
}
void setContextFlags(RenderSurface& surface, bool mode, bool purge) {
  surface.setMaterialProgramMode(mode, purge);
}
bool getContextState(RenderSurface& surface) {
  return surface.materialProgramState();
}

const Header::MethodEntry methods[] = {
    M::method<"layoutRoot", "()V", &layoutRoot>(),
    M::method<"setRoot", "(K)V", &setRoot>(),
    M::method<"getRoot", "()O", &getRoot>(),
    M::method<"setSize", "([2I)V", &setSize>(),
    M::method<"getSize", "()[2I", &getSize>(),
    M::method<"setRenderProperty", "(<I|PROPERTY_|YES_NO_AUTO=633075:I|MAX_ANISOTROPY=717615:D>)V",
              &setRenderProperty>(),
    M::method<"getGLInfo", "()TTT[3ITT[3ITI", &getGLInfo>(),
    M::method<"getVendorKind", "()I", &getVendorKind>(),
    M::method<"getDriverQuirks", "()ZZFI", &getDriverQuirks>(),
    M::method<"setContextFlags", "(ZZ)V", &setContextFlags>(),
    M::method<"getContextState", "()Z", &getContextState>(),
};

}  // namespace

// One handler for every surface kind: the surface's own render decides what rendering means.
// A buffer or file that could not be rendered (a picture larger than the memory given, an image
// that could not be saved) fails the call, saying why when the buffer knows; a window without a
// context draws nothing.
void renderRect(RenderSurface& surface, Rect rect) {
  bool rendered = surface.render({rect[0], rect[1], rect[2], rect[3]});
  if (rendered) return;
  if (auto* buffer = dynamic_cast<RenderBuffer*>(&surface)) {
    const std::string refused = buffer->renderRefusal();
    throw std::runtime_error(refused.empty() ? "Rendering into the off-screen surface failed"
                                             : refused);
  }
}

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<RenderSurface>(), RootNativeRefMgr<RenderSurface>::instance(),
                      "quenvale.scene3d.nativebuffered.ARenderSurface", methods);
  });
}

}  // namespace ARenderSurfaceNatives

namespace ConcreteRenderSurfaceNatives {
namespace {

using M = wire::MethodsOf<ConcreteRenderSurface>;

float readDepth(ConcreteRenderSurface& surface, int32_t x, int32_t y) {
  if (x < 0 || y < 0) return 1.0f;
  return surface.readDepth(static_cast<unsigned>(x), static_cast<unsigned>(y));
}

const Header::MethodEntry methods[] = {
    M::method<"renderRect", "([4I)V", &ARenderSurfaceNatives::renderRect>(),
    M::method<"readDepth", "(II)F", &readDepth>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<ConcreteRenderSurface>(&ARenderSurfaceNatives::header),
                      InheritedNativeRefMgr<ConcreteRenderSurface, RenderSurface>::make(
                          ARenderSurfaceNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.ConcreteRenderSurface", methods);
  });
}

}  // namespace ConcreteRenderSurfaceNatives

namespace RenderWindowNatives {
namespace {

using M = wire::MethodsOf<RenderWindow>;

int32_t getNativeVersion() {
  return 4252;
}

const Header::StaticEntry statics[] = {
    M::staticMethod<"getNativeVersion", "()I", &getNativeVersion>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<RenderWindow>(&ConcreteRenderSurfaceNatives::header),
                      InheritedNativeRefMgr<RenderWindow, ConcreteRenderSurface>::make(
                          ConcreteRenderSurfaceNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.RenderWindow", {}, statics);
  });
}

}  // namespace RenderWindowNatives

namespace VirtualRenderSurfaceNatives {
namespace {

using M = wire::MethodsOf<VirtualRenderSurface>;

Size2 getMaxViewportDims(VirtualRenderSurface& surface) {
  auto [width, height] = surface.maxViewportSize();
  return {width, height};
}
// Key 0 leaves the surface without a parent; any other key must name a live concrete surface.
void setShareSurface(VirtualRenderSurface& surface, wire::ObjectKey parent) {
  if (parent.key == 0) {
    surface.setParent(nullptr);
    return;
  }
  surface.setParent(liveObject(ConcreteRenderSurfaceNatives::header(), parent.key));
}
std::shared_ptr<RenderSurface> getShareSurface(VirtualRenderSurface& surface) {
  return surface.parent();
}

const Header::MethodEntry methods[] = {
    M::method<"renderRect", "([4I)V", &ARenderSurfaceNatives::renderRect>(),
    M::method<"getMaxViewportDims", "()[2I", &getMaxViewportDims>(),
    M::method<"setShareSurface", "(K)V", &setShareSurface>(),
    M::method<"getShareSurface", "()O", &getShareSurface>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<VirtualRenderSurface>(&ARenderSurfaceNatives::header),
                      InheritedNativeRefMgr<VirtualRenderSurface, RenderSurface>::make(
                          ARenderSurfaceNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.VirtualRenderSurface", methods);
  });
}

}  // namespace VirtualRenderSurfaceNatives

namespace RenderBufferNatives {
namespace {

using M = wire::MethodsOf<RenderBuffer>;

const Header::MethodEntry methods[] = {
    M::method<"renderRect", "([4I)V", &ARenderSurfaceNatives::renderRect>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<RenderBuffer>(&VirtualRenderSurfaceNatives::header),
                      InheritedNativeRefMgr<RenderBuffer, VirtualRenderSurface>::make(
                          VirtualRenderSurfaceNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.RenderBuffer", methods);
  });
}

}  // namespace RenderBufferNatives

namespace RenderFileNatives {
namespace {

using M = wire::MethodsOf<RenderFile>;

// A picture that cannot be rendered or saved fails the call with the path.
void renderToFile(RenderFile& file, std::u16string path, Rect rect) {
  std::string target = utf8Of(path);
  if (!file.renderToFile(target, {rect[0], rect[1], rect[2], rect[3]})) {
    throw std::runtime_error("Could not render into the file '" + target + "'");
  }
}
void setPath(RenderFile& file, std::u16string path) {
  file.setPath(utf8Of(path));
}
std::u16string getPath(RenderFile& file) {
  return utf16Of(file.path());
}

const Header::MethodEntry methods[] = {
    M::method<"renderToFile", "(T[4I)V", &renderToFile>(),
    M::method<"renderRect", "([4I)V", &ARenderSurfaceNatives::renderRect>(),
    M::method<"setPath", "(T)V", &setPath>(),
    M::method<"getPath", "()T", &getPath>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<RenderFile>(&RenderBufferNatives::header),
                      InheritedNativeRefMgr<RenderFile, RenderBuffer>::make(
                          RenderBufferNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.RenderFile", methods);
  });
}

}  // namespace RenderFileNatives

}  // namespace scenebind
