// The differential check of the picture checks against FreeImage's decoders.
// Each input is decoded through Image as ImageDecodeTarget decodes it (the
// first byte picks the path, ImageDecodePaths.h; the decoding limit is
// 16 MiB), and what the decoder took is compared with what the checks
// allowed it:
// - the picture decoded, in bytes at the depth the image buffer keeps it,
//   must be no larger than the largest picture the header claims as our
//   check reads it (PictureHeaders.h) or as FreeImage's header-only load
//   answers it, for the formats whose headers our check reads; no larger
//   than the decoding limit for the formats checked otherwise (TIFF, JPEG,
//   OpenEXR);
// - the heap's peak during the image's information read and decode, above
//   what was held before, must be no more than the decoders' working memory
//   for that picture: kWorkingFactor times it, plus kSlack and a few times
//   the file (the header window and the checks' own reading).
// A refused picture is allowed no picture, only the slack. An input beyond
// either bound is a finding: it is named on standard error and the program
// aborts, as the fuzzing engine expects of a crash.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "ImageDecodePaths.h"
#include "imaging/Image.h"
#include "imaging/PictureAllowance.h"
#include "imaging/PictureDecoding.h"
#include "io/StreamSrc.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANDRILE_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANDRILE_SANITIZER_HEAP 1
#endif

using namespace imaging;

namespace {

constexpr auto& kPaths = fuzzinputs::kImagePaths;
constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;
// The decoders' working memory beside the picture: the JPEG 2000 decoder
// holds every sample as 32 bits in the image and again in its tile, the
// image buffer keeps the decoded picture while it makes its expanded copy,
// a progressive JPEG keeps its coefficients, the TIFF reader a raster.
constexpr std::uint64_t kWorkingFactor = 16;
// Set-up and fixed buffers of the decoders and of the checks.
constexpr std::uint64_t kSlack = std::uint64_t{16} << 20;

// The bytes the process's heap holds, and the most it held since the last
// reset.
std::atomic<std::int64_t> gHeld{0};
std::atomic<std::int64_t> gPeak{0};

void taken(std::int64_t bytes) {
  const std::int64_t held = gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

void given(std::int64_t bytes) {
  gHeld.fetch_sub(bytes, std::memory_order_relaxed);
}

}  // namespace

#ifdef VANDRILE_SANITIZER_HEAP
// The sanitizer's allocator reports every allocation and release to hooks.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

void mallocHook(const volatile void*, std::size_t size) {
  taken(static_cast<std::int64_t>(size));
}

void freeHook(const volatile void* p) {
  if (p != nullptr) given(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

void countHeap() {
  __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
}

}  // namespace
#else
// Without a sanitizer the program's own allocation functions count what
// they pass on to the C library's (which every library of the process,
// FreeImage's among them, reaches through them).
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
void* counted(void* p) {
  if (p != nullptr) taken(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
  return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  return counted(__libc_calloc(count, size));
}
void free(void* p) noexcept {
  if (p != nullptr) given(static_cast<std::int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
void* realloc(void* p, std::size_t size) noexcept {
  const std::size_t before = p != nullptr ? malloc_usable_size(p) : 0;
  void* moved = __libc_realloc(p, size);
  if (moved == nullptr && size != 0) return nullptr;
  given(static_cast<std::int64_t>(before));
  return counted(moved);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  void* p = counted(__libc_memalign(alignment, size));
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void* valloc(std::size_t size) noexcept {
  return counted(__libc_memalign(4096, size));
}
void* pvalloc(std::size_t size) noexcept {
  return counted(__libc_memalign(4096, (size + 4095) / 4096 * 4096));
}
}

namespace {
void countHeap() {}
}  // namespace
#endif

namespace {

[[noreturn]] void finding(const char* what, std::uint64_t got, std::uint64_t allowed) {
  std::fprintf(stderr, "FINDING: %s: %llu bytes where the checks allowed %llu\n", what,
               static_cast<unsigned long long>(got), static_cast<unsigned long long>(allowed));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    Image::setDecodedSizeLimit(kLimit);
    // In this process, under the sanitizers, where a decoder's faults show.
    setPictureDecoding(PictureDecoding::trustedInProcess);
    imagingtest::ensureFreeImage();
    countHeap();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const char* path = kPaths[data[0] % (sizeof kPaths / sizeof kPaths[0])];
  auto source =
      std::make_shared<ByteArrayStreamSrc>(const_cast<std::uint8_t*>(data + 1), size - 1, false);

  const std::int64_t before = gHeld.load(std::memory_order_relaxed);
  gPeak.store(before, std::memory_order_relaxed);
  auto image = std::make_shared<Image>();
  image->setPath(path, false);
  image->setSource(source);
  image->getImageInfo();
  IImageBuffer* buffer = image->lockBuffer();
  const auto peak = static_cast<std::uint64_t>(
      std::max<std::int64_t>(gPeak.load(std::memory_order_relaxed) - before, 0));

  std::uint64_t allowed = 0;
  if (buffer != nullptr) {
    const std::uint64_t decoded =
        imagingtest::pictureBytes(buffer->size().x, buffer->size().y, buffer->bitsPerPixel());
    image->unlockBuffer(buffer);
    auto stream = source->open();
    const FREE_IMAGE_FORMAT fif = imagingtest::formatOf(*stream, path);
    const std::optional<std::uint64_t> claimed = imagingtest::claimedBytes(fif, *stream);
    allowed = claimed ? std::max(*claimed, imagingtest::headerAnswerBytes(fif, *stream)) : kLimit;
    if (decoded > allowed)
      finding("decoded picture larger than its header's claim", decoded, allowed);
  }
  const std::uint64_t bound = kWorkingFactor * allowed + kSlack + 4 * size;
  if (peak > bound) finding("heap peak beyond the decoders' working memory", peak, bound);
  return 0;
}
