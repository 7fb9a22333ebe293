#pragma once

// The descriptors of the Java image classes (ImageNatives.cpp):
//
//   NativeImage (root, imaging::Image)     0 does nothing, 1 setPath(String): the image's path,
//                                          registered in the image cache under it
//   NativeImageMgr (abstract root, never   static 0 put(String, K NativeImage)
//   instantiated; the image cache)         static 1 removeImage(K NativeImage)
//                                          static 2 remove(String)
//                                          static 3 get(String) -> the image or none
//
// Paths travel as UTF-16 and end at their first zero unit; the cache keeps them as UTF-8. An
// image key that names no image makes put and removeImage do nothing.

#include "bridge/NativeHeader.h"
#include "imaging/Image.h"

namespace scenebind {

// The native class behind NativeImageMgr: Java calls only its static methods, which work on the
// process-wide image cache, so no object of it is ever made.
class ImageCacheStatics {
 public:
  virtual ~ImageCacheStatics() = default;
};

namespace NativeImageNatives {
using Header = NativeHeader<imaging::Image>;
Header* header();
}  // namespace NativeImageNatives

namespace NativeImageMgrNatives {
using Header = NativeHeader<ImageCacheStatics, AbstractNativeAllocator<ImageCacheStatics>>;
Header* header();
}  // namespace NativeImageMgrNatives

}  // namespace scenebind
