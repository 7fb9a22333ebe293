#pragma once

// The FreeImage functions this library calls, through a table of pointers
// filled when the first image needs them: the core library does not link
// FreeImage, whose image formats map some twenty libraries of their own into
// every process that loads it. FreeImage.h still gives the types.

#include <FreeImage.h>

#include <cstdarg>
#include <string>

namespace imaging::detail {

// The FreeImage functions the library calls, each named without its prefix
// FreeImage_: the one list of the table's members, of the unloaded table and
// of the names looked up.
#define VANDRILE_FREEIMAGE_FUNCTIONS(X) \
  X(Initialise)                         \
  X(DeInitialise)                       \
  X(IsLittleEndian)                     \
  X(GetFileTypeFromHandle)              \
  X(GetFIFFromFilename)                 \
  X(FIFSupportsReading)                 \
  X(FIFSupportsWriting)                 \
  X(FIFSupportsNoPixels)                \
  X(LoadFromHandle)                     \
  X(Save)                               \
  X(SaveToHandle)                       \
  X(AllocateT)                          \
  X(Clone)                              \
  X(Copy)                               \
  X(Rescale)                            \
  X(ConvertTo24Bits)                    \
  X(ConvertTo32Bits)                    \
  X(Unload)                             \
  X(GetImageType)                       \
  X(GetBPP)                             \
  X(GetWidth)                           \
  X(GetHeight)                          \
  X(GetPitch)                           \
  X(GetBits)                            \
  X(GetScanLine)                        \
  X(GetPalette)                         \
  X(GetTransparencyCount)               \
  X(GetRedMask)                         \
  X(GetGreenMask)                       \
  X(GetBlueMask)                        \
  X(ConvertFromRawBitsEx)

// Each member has the type of the FreeImage function of the same name with the
// prefix FreeImage_ (the defaults of FreeImage's arguments are not available).
struct FreeImageApi {
#define VANDRILE_FREEIMAGE_MEMBER(name) decltype(&FreeImage_##name) name;
  VANDRILE_FREEIMAGE_FUNCTIONS(VANDRILE_FREEIMAGE_MEMBER)
#undef VANDRILE_FREEIMAGE_MEMBER

  // Whether the members are FreeImage's functions. Otherwise each of them
  // raises std::runtime_error saying that images cannot be read or written.
  bool loaded = false;

  // libtiff's TIFFSetErrorHandler and TIFFSetWarningHandler, which FreeImage's
  // TIFF reader calls through; null where FreeImage has them built in. Without
  // handlers libtiff prints every message to standard error.
  using TiffMessageHandler = void (*)(const char* module, const char* format, va_list arguments);
  using TiffHandlerSetter = TiffMessageHandler (*)(TiffMessageHandler handler);
  TiffHandlerSetter setTiffErrorHandler = nullptr;
  TiffHandlerSetter setTiffWarningHandler = nullptr;
};

// The name under which the FreeImage package installs its library.
inline constexpr const char* kFreeImageLibraryName = "libfreeimage.so.3";

// The table of the FreeImage library at path (a name without '/' is looked
// for in the system's usual places), which stays loaded until the process
// ends. When the library cannot be loaded or lacks a function, the table is
// the unloaded one and error receives why.
FreeImageApi loadFreeImageApi(const std::string& path, std::string& error);

// The process's table, loaded on the first call from any thread. When
// FreeImage is missing, one error record says why and the table is the
// unloaded one: images then fail to decode and to save, and nothing else.
const FreeImageApi& freeImage();

}  // namespace imaging::detail
