#pragma once

// The descriptors of the geometry displays and of their materials, and the
// reader input that resolves the object keys inside a geometry stream:
//
//   IObject → Object3D
//     ISceneObject (abstract, no methods; built on first use and by the registration)
//       GeomDisplay        0 setHighlighted(Z); init: a geometry stream
//   NativeMaterial (root, render::Material)  no methods; init: a material record
//
// Java sends a display's geometry, or a material's properties, as the payload
// of the object's init command; the stream's own end (tag 0, or the last
// field of the material record) ends the arguments, so the next command
// follows it directly.

#include <memory>

#include "bridge/NativeHeader.h"
#include "primdata/GeomReader.h"
#include "render/ISceneObject.h"
#include "render/Material.h"
#include "scene/GeomDisplay.h"

class IDataInput;

namespace imaging {
class Image;
}  // namespace imaging

namespace scenebind {

// The format version of the geometry streams and material records Java sends.
inline constexpr int kGeomStreamVersion = 6;

namespace ISceneObjectNatives {
using Header = NativeHeader<render::ISceneObject, AbstractNativeAllocator<render::ISceneObject>>;
Header* header();
}  // namespace ISceneObjectNatives

namespace GeomDisplayNatives {
using Header = NativeHeader<scene::GeomDisplay>;
Header* header();
}  // namespace GeomDisplayNatives

namespace NativeMaterialNatives {
using Header = NativeHeader<render::Material>;
Header* header();
}  // namespace NativeMaterialNatives

// The object side of a geometry stream read from a command: material and
// image keys name objects that Java made through the bridge. A key of 0, or
// one that names no object of the class, resolves to nothing.
class NativeGeomReaderInput final : public primdata::GeomReader::IObjInput {
 public:
  // A NativeMaterial key.
  std::shared_ptr<render::Material> material(IDataInput& in) override;
  // A NativeImage key; the picture is the imaging::Image it names.
  std::shared_ptr<render::IPicture> image(IDataInput& in) override;
  // A texture record: an image key; for an image, the environment (0 to 3,
  // anything else is 1, replace), the wrap (0 clamp to border, followed by
  // the border colour; 1 clamp to edge; anything else 2, repeat). The
  // texture shows the whole image with mipmaps and compression, filtered
  // trilinearly with anisotropy 16. Without an image only the key is read
  // and there is no texture.
  std::shared_ptr<render::ITexture> texture(IDataInput& in) override;

 private:
  // The NativeImage a key names; empty for 0 or a key that names no image.
  static std::shared_ptr<imaging::Image> imageOfKey(IDataInput& in);
};

}  // namespace scenebind
