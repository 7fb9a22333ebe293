#include "imaging/detail/FreeImageApi.h"

#include <stdexcept>

#include "core/os/SharedLibrary.h"
#include "core/text/Log.h"

namespace imaging::detail {

namespace {

// What a function of the unloaded table does: it raises, so that a decoder
// or an encoder reports its failure as every other failure of FreeImage's.
template <typename Function>
struct Unavailable;

template <typename Result, typename... Args>
struct Unavailable<Result (*)(Args...)> {
  static Result call(Args...) {
    throw std::runtime_error("Images cannot be read or written: FreeImage is not available");
  }
};

template <typename Function>
void setUnavailable(Function& slot) {
  slot = &Unavailable<Function>::call;
}

FreeImageApi unloadedApi() {
  FreeImageApi api{};
  setUnavailable(api.Initialise);
  setUnavailable(api.DeInitialise);
  setUnavailable(api.IsLittleEndian);
  setUnavailable(api.GetFileType);
  setUnavailable(api.GetFileTypeFromHandle);
  setUnavailable(api.GetFIFFromFilename);
  setUnavailable(api.FIFSupportsReading);
  setUnavailable(api.FIFSupportsWriting);
  setUnavailable(api.FIFSupportsNoPixels);
  setUnavailable(api.LoadFromHandle);
  setUnavailable(api.Save);
  setUnavailable(api.SaveToHandle);
  setUnavailable(api.AllocateT);
  setUnavailable(api.Clone);
  setUnavailable(api.Copy);
  setUnavailable(api.Rescale);
  setUnavailable(api.ConvertTo24Bits);
  setUnavailable(api.ConvertTo32Bits);
  setUnavailable(api.Unload);
  setUnavailable(api.GetImageType);
  setUnavailable(api.GetBPP);
  setUnavailable(api.GetWidth);
  setUnavailable(api.GetHeight);
  setUnavailable(api.GetPitch);
  setUnavailable(api.GetBits);
  setUnavailable(api.GetScanLine);
  setUnavailable(api.GetPalette);
  setUnavailable(api.GetTransparencyCount);
  return api;
}

// Sets slot to the library's function name; false (with error) when it has none.
template <typename Function>
bool bindFunction(const SharedLibrary& library, Function& slot, const char* name,
                  std::string& error) {
  slot = reinterpret_cast<Function>(library.symbol(name, error));
  return slot != nullptr;
}

FreeImageApi loadProcessApi() {
  std::string error;
  FreeImageApi api = loadFreeImageApi(kFreeImageLibraryName, error);
  if (!api.loaded) {
    logMessage(LogSeverity::error,
               "Images cannot be read or written: FreeImage is not available: " + error);
  }
  return api;
}

}  // namespace

FreeImageApi loadFreeImageApi(const std::string& path, std::string& error) {
  SharedLibrary library = SharedLibrary::load(path, error);
  if (!library.isLoaded()) {
    if (error.empty()) error = "cannot load " + path;
    return unloadedApi();
  }
  FreeImageApi api{};
  const bool bound =
      bindFunction(library, api.Initialise, "FreeImage_Initialise", error) &&
      bindFunction(library, api.DeInitialise, "FreeImage_DeInitialise", error) &&
      bindFunction(library, api.IsLittleEndian, "FreeImage_IsLittleEndian", error) &&
      bindFunction(library, api.GetFileType, "FreeImage_GetFileType", error) &&
      bindFunction(library, api.GetFileTypeFromHandle, "FreeImage_GetFileTypeFromHandle", error) &&
      bindFunction(library, api.GetFIFFromFilename, "FreeImage_GetFIFFromFilename", error) &&
      bindFunction(library, api.FIFSupportsReading, "FreeImage_FIFSupportsReading", error) &&
      bindFunction(library, api.FIFSupportsWriting, "FreeImage_FIFSupportsWriting", error) &&
      bindFunction(library, api.FIFSupportsNoPixels, "FreeImage_FIFSupportsNoPixels", error) &&
      bindFunction(library, api.LoadFromHandle, "FreeImage_LoadFromHandle", error) &&
      bindFunction(library, api.Save, "FreeImage_Save", error) &&
      bindFunction(library, api.SaveToHandle, "FreeImage_SaveToHandle", error) &&
      bindFunction(library, api.AllocateT, "FreeImage_AllocateT", error) &&
      bindFunction(library, api.Clone, "FreeImage_Clone", error) &&
      bindFunction(library, api.Copy, "FreeImage_Copy", error) &&
      bindFunction(library, api.Rescale, "FreeImage_Rescale", error) &&
      bindFunction(library, api.ConvertTo24Bits, "FreeImage_ConvertTo24Bits", error) &&
      bindFunction(library, api.ConvertTo32Bits, "FreeImage_ConvertTo32Bits", error) &&
      bindFunction(library, api.Unload, "FreeImage_Unload", error) &&
      bindFunction(library, api.GetImageType, "FreeImage_GetImageType", error) &&
      bindFunction(library, api.GetBPP, "FreeImage_GetBPP", error) &&
      bindFunction(library, api.GetWidth, "FreeImage_GetWidth", error) &&
      bindFunction(library, api.GetHeight, "FreeImage_GetHeight", error) &&
      bindFunction(library, api.GetPitch, "FreeImage_GetPitch", error) &&
      bindFunction(library, api.GetBits, "FreeImage_GetBits", error) &&
      bindFunction(library, api.GetScanLine, "FreeImage_GetScanLine", error) &&
      bindFunction(library, api.GetPalette, "FreeImage_GetPalette", error) &&
      bindFunction(library, api.GetTransparencyCount, "FreeImage_GetTransparencyCount", error);
  if (!bound) {
    if (error.empty()) error = path + " lacks a FreeImage function";
    return unloadedApi();
  }
  api.loaded = true;
  // Pictures may be freed on any thread until the process ends.
  library.keepLoaded();
  return api;
}

const FreeImageApi& freeImage() {
  static const FreeImageApi api = loadProcessApi();
  return api;
}

}  // namespace imaging::detail
