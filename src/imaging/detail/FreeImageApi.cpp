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
#define VANDRILE_FREEIMAGE_UNAVAILABLE(name) setUnavailable(api.name);
  VANDRILE_FREEIMAGE_FUNCTIONS(VANDRILE_FREEIMAGE_UNAVAILABLE)
#undef VANDRILE_FREEIMAGE_UNAVAILABLE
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
  bool bound = true;
#define VANDRILE_FREEIMAGE_BIND(name) \
  bound = bound && bindFunction(library, api.name, "FreeImage_" #name, error);
  VANDRILE_FREEIMAGE_FUNCTIONS(VANDRILE_FREEIMAGE_BIND)
#undef VANDRILE_FREEIMAGE_BIND
  if (!bound) {
    if (error.empty()) error = path + " lacks a FreeImage function";
    return unloadedApi();
  }
  api.loaded = true;
  // libtiff is one of FreeImage's libraries, so the lookup in FreeImage's
  // scope finds it; it is not there when FreeImage has its own copy inside.
  std::string absent;
  api.setTiffErrorHandler = reinterpret_cast<FreeImageApi::TiffHandlerSetter>(
      library.symbol("TIFFSetErrorHandler", absent));
  api.setTiffWarningHandler = reinterpret_cast<FreeImageApi::TiffHandlerSetter>(
      library.symbol("TIFFSetWarningHandler", absent));
  // Pictures may be freed on any thread until the process ends.
  library.keepLoaded();
  return api;
}

const FreeImageApi& freeImage() {
  static const FreeImageApi api = loadProcessApi();
  return api;
}

}  // namespace imaging::detail
