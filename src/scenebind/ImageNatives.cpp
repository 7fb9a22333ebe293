#include <cstddef>
#include <memory>
#include <string>

#include "bridge/TypedDispatch.h"
#include "core/util/Runtime.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/WireText.h"

// The method tables of the images and of the image cache's statics. The cache holds weak
// references and takes its own lock, so images that die on other threads (a finaliser dropping
// the last reference) take themselves out while these handlers look paths up.

namespace scenebind {

using imaging::Image;
using imaging::imageCache;

namespace image_natives {

// A wire path as the cache keys it: up to its first zero unit, as UTF-8.
std::string cachePathOf(const std::u16string& path) {
  return utf8Of(path.substr(0, path.find(u'\0')));
}

}  // namespace image_natives

namespace NativeImageNatives {
namespace {

using M = wire::MethodsOf<Image>;
using image_natives::cachePathOf;

// A new path takes the image out of the cache and registers it under the new one (none for an
// empty path).
void setPath(Image& image, std::u16string path) {
  image.setPath(cachePathOf(path).c_str(), true);
}

const Header::MethodEntry methods[] = {
    M::method<"unused0", "()V", &wire::doNothing<Image>>(),
    M::method<"setPath", "(T)V", &setPath>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<Image>(), RootNativeRefMgr<Image>::instance(),
                      "quenvale.scene3d.nativebuffered.NativeImage", methods);
  });
}

}  // namespace NativeImageNatives

namespace NativeImageMgrNatives {
namespace {

using M = wire::MethodsOf<ImageCacheStatics>;
using image_natives::cachePathOf;

void put(std::u16string path, wire::ObjectKey image) {
  std::shared_ptr<Image> held = NativeImageNatives::header()->get(image.key);
  if (held != nullptr) imageCache().add(cachePathOf(path), held);
}
void removeImage(wire::ObjectKey image) {
  std::shared_ptr<Image> held = NativeImageNatives::header()->get(image.key);
  if (held != nullptr) imageCache().remove(held.get());
}
void remove(std::u16string path) {
  imageCache().removeKey(cachePathOf(path));
}
// No path (count 0) looks nothing up.
std::shared_ptr<Image> get(std::u16string path) {
  if (path.empty()) return nullptr;
  return imageCache().get(cachePathOf(path), nullptr);
}

const Header::StaticEntry statics[] = {
    M::staticMethod<"put", "(TK)V", &put>(),
    M::staticMethod<"removeImage", "(K)V", &removeImage>(),
    M::staticMethod<"remove", "(T)V", &remove>(),
    M::staticMethod<"get", "(T)O", &get>(),
};

}  // namespace

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<ImageCacheStatics>(),
                      RootNativeRefMgr<ImageCacheStatics>::instance(),
                      "quenvale.scene3d.nativebuffered.NativeImageMgr", {}, statics);
  });
}

}  // namespace NativeImageMgrNatives

}  // namespace scenebind
