#pragma once

// The FreeImage functions this library calls, through a table of pointers
// filled when the first image needs them: the core library does not link
// FreeImage, whose image formats map some twenty libraries of their own into
// every process that loads it. FreeImage.h still gives the types.

#include <FreeImage.h>

#include <string>

namespace imaging::detail {

// Each member has the type of the FreeImage function of the same name with the
// prefix FreeImage_ (the defaults of FreeImage's arguments are not available).
struct FreeImageApi {
  decltype(&FreeImage_Initialise) Initialise;
  decltype(&FreeImage_DeInitialise) DeInitialise;
  decltype(&FreeImage_IsLittleEndian) IsLittleEndian;
  decltype(&FreeImage_GetFileType) GetFileType;
  decltype(&FreeImage_GetFileTypeFromHandle) GetFileTypeFromHandle;
  decltype(&FreeImage_GetFIFFromFilename) GetFIFFromFilename;
  decltype(&FreeImage_FIFSupportsReading) FIFSupportsReading;
  decltype(&FreeImage_FIFSupportsWriting) FIFSupportsWriting;
  decltype(&FreeImage_FIFSupportsNoPixels) FIFSupportsNoPixels;
  decltype(&FreeImage_LoadFromHandle) LoadFromHandle;
  decltype(&FreeImage_Save) Save;
  decltype(&FreeImage_SaveToHandle) SaveToHandle;
  decltype(&FreeImage_AllocateT) AllocateT;
  decltype(&FreeImage_Clone) Clone;
  decltype(&FreeImage_Copy) Copy;
  decltype(&FreeImage_Rescale) Rescale;
  decltype(&FreeImage_ConvertTo24Bits) ConvertTo24Bits;
  decltype(&FreeImage_ConvertTo32Bits) ConvertTo32Bits;
  decltype(&FreeImage_Unload) Unload;
  decltype(&FreeImage_GetImageType) GetImageType;
  decltype(&FreeImage_GetBPP) GetBPP;
  decltype(&FreeImage_GetWidth) GetWidth;
  decltype(&FreeImage_GetHeight) GetHeight;
  decltype(&FreeImage_GetPitch) GetPitch;
  decltype(&FreeImage_GetBits) GetBits;
  decltype(&FreeImage_GetScanLine) GetScanLine;
  decltype(&FreeImage_GetPalette) GetPalette;
  decltype(&FreeImage_GetTransparencyCount) GetTransparencyCount;

  // Whether the members are FreeImage's functions. Otherwise each of them
  // raises std::runtime_error saying that images cannot be read or written.
  bool loaded = false;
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
