#include "scenebind/GeomDisplayClasses.h"

#include <cstdint>
#include <memory>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "imaging/Image.h"
#include "imaging/Texture.h"
#include "io/IDataInput.h"
#include "primdata/PrimAttrSetBuf.h"
#include "scenebind/SceneClasses.h"

namespace scenebind {

namespace ISceneObjectNatives {

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<render::ISceneObject>(&Object3DNatives::header),
                      InheritedNativeRefMgr<render::ISceneObject, Object3D>::make(
                          Object3DNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.ISceneObject");
  });
}

}  // namespace ISceneObjectNatives

namespace GeomDisplayNatives {
namespace {

using scene::GeomDisplay;
using M = wire::MethodsOf<GeomDisplay>;

void setHighlighted(GeomDisplay& display, bool highlighted) {
  display.setShaded(highlighted);
}

// Reads the display's whole geometry stream and makes it the display's source. Every record's set
// starts from the display's own flags, so new primitives are drawn (or hidden) as the display is.
// A stream that ends early or is damaged throws before anything of the display changes.
void init(GeomDisplay& display, wire::SelfEnding geometry) {
  NativeStream& stream = *geometry.stream;
  primdata::PrimAttrSetRef base = primdata::PrimAttrSetBuf::defaultRef();
  base.beginEdit();
  base.set(primdata::makeAttr(GeomDisplay::kVisibleAttr, display.isVisibleFlag()));
  base.set(primdata::makeAttr(GeomDisplay::kShadedAttr, display.isShaded()));
  base.endEdit();
  NativeGeomReaderInput objects;
  const auto bytes = static_cast<uint64_t>(stream.available());
  display.setPrimitiveSource(
      primdata::GeomReader::read(objects, stream, bytes, base, kGeomStreamVersion));
}

const Header::MethodEntry methods[] = {
    M::method<"setHighlighted", "(Z)V", &setHighlighted>(),
};
const Header::MethodEntry initEntry = M::init<"(@)V", &init>();

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<GeomDisplay>(&ISceneObjectNatives::header),
                      InheritedNativeRefMgr<GeomDisplay, render::ISceneObject>::make(
                          ISceneObjectNatives::header()->typedRefMgr()),
                      "quenvale.scene3d.nativebuffered.GeomDisplay", methods, {}, initEntry);
  });
}

}  // namespace GeomDisplayNatives

namespace NativeMaterialNatives {
namespace {

// Every field of the record is read before the first is stored: a record that ends early leaves
// the material as it was.
void init(render::Material& material, wire::SelfEnding materialRecord) {
  NativeStream& stream = *materialRecord.stream;
  NativeGeomReaderInput objects;
  const auto bytes = static_cast<uint64_t>(stream.available());
  const primdata::MaterialRecord record =
      primdata::GeomReader::readMaterialRecord(objects, stream, bytes, kGeomStreamVersion);
  primdata::GeomReader::applyMaterialRecord(record, material, kGeomStreamVersion);
}

using M = wire::MethodsOf<render::Material>;
const Header::MethodEntry initEntry = M::init<"(@)V", &init>();

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<render::Material>(),
                      RootNativeRefMgr<render::Material>::instance(),
                      "quenvale.scene3d.nativebuffered.NativeMaterial", {}, {}, initEntry);
  });
}

}  // namespace NativeMaterialNatives

std::shared_ptr<render::Material> NativeGeomReaderInput::material(IDataInput& in) {
  const uint32_t key = in.readUInt();
  if (key == 0) return nullptr;
  return NativeMaterialNatives::header()->get(key);
}

// Images are the objects of Java's NativeImage, the root of their own hierarchy: its one
// reference manager holds them whichever descriptor made them.
std::shared_ptr<imaging::Image> NativeGeomReaderInput::imageOfKey(IDataInput& in) {
  const uint32_t key = in.readUInt();
  if (key == 0) return nullptr;
  return RootNativeRefMgr<imaging::Image>::instance()->get(key);
}

std::shared_ptr<render::IPicture> NativeGeomReaderInput::image(IDataInput& in) {
  return imageOfKey(in);
}

std::shared_ptr<render::ITexture> NativeGeomReaderInput::texture(IDataInput& in) {
  std::shared_ptr<imaging::Image> picture = imageOfKey(in);
  if (picture == nullptr) return nullptr;
  render::TexParams params;
  const int32_t environment = in.readInt();
  params.envMode = environment >= 0 && environment <= 3 ? environment : 1;
  const int32_t wrap = in.readInt();
  params.wrapS = wrap == 0 || wrap == 1 ? wrap : 2;
  params.wrapT = params.wrapS;
  if (wrap == 0) {
    for (float& component : params.borderColor) component = in.readFloat();
  }
  params.minFilter = 3;
  params.magFilter = 1;
  params.maxAnisotropy = 16.0f;
  imaging::TexSource source;
  source.image = std::move(picture);
  auto texture = std::make_shared<imaging::Texture>(source);
  texture->setParams(params);
  return texture;
}

}  // namespace scenebind
