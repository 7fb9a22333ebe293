#include "core/os/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace {

// The loader's text for its last failure on this thread; empty when none.
std::string loaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "";
}

}  // namespace

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

SharedLibrary SharedLibrary::load(const std::string& path, std::string& error) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = loaderError();
  return SharedLibrary(handle);
}

void* SharedLibrary::processSymbol(const char* name) noexcept {
  void* address = ::dlsym(RTLD_DEFAULT, name);
  // Leaves no failure text behind for a later call to read.
  ::dlerror();
  return address;
}

bool SharedLibrary::isInProcess(const std::string& path) noexcept {
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    ::dlerror();
    return false;
  }
  ::dlclose(handle);
  return true;
}

void* SharedLibrary::symbol(const char* name, std::string& error) const {
  if (handle_ == nullptr) {
    error = "no library loaded";
    return nullptr;
  }
  // A symbol may have the value null: only the loader's error tells failure.
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) error = loaderError();
  return address;
}

ModuleEntry loadModuleEntry(const std::string& path, const char* entryPoint, std::string& error) {
  ModuleEntry module;
  module.library = SharedLibrary::load(path, error);
  if (!module.library.isLoaded()) {
    if (error.empty()) error = "cannot load " + path;
    return module;
  }
  module.entry = module.library.symbol(entryPoint, error);
  if (module.entry == nullptr && error.empty()) error = path + " has no " + entryPoint;
  return module;
}

std::string modulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}
