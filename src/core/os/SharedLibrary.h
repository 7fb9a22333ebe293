#pragma once

#include <string>

// A shared library loaded into the process, unloaded when its owner goes
// unless it is kept. Move-only.
class SharedLibrary {
 public:
  SharedLibrary() noexcept = default;
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Loads path (a name without '/' is looked for in the system's usual
  // places), binding every symbol now and keeping the library's symbols to
  // itself. On failure the result holds no library and error receives the
  // loader's text (empty when it has none).
  static SharedLibrary load(const std::string& path, std::string& error);

  // The address of the symbol name in the program or a library it was linked with (the
  // process's global symbols, not those of libraries loaded with their symbols kept to
  // themselves); nullptr when none defines it.
  static void* processSymbol(const char* name) noexcept;
  // True when a library that path names is loaded in the process already (by
  // anyone, with its symbols kept to itself or not); loads nothing.
  static bool isInProcess(const std::string& path) noexcept;

  bool isLoaded() const noexcept { return handle_ != nullptr; }
  // The address of the symbol name, or nullptr with error receiving the
  // loader's text.
  void* symbol(const char* name, std::string& error) const;
  // Leaves the library loaded until the process ends; the owner is empty
  // afterwards.
  void keepLoaded() noexcept { handle_ = nullptr; }

 private:
  explicit SharedLibrary(void* handle) noexcept : handle_(handle) {}

  void* handle_ = nullptr;
};

// A library of the product's own that offers its functions through one entry
// point: the library (unloaded when it goes unless kept) and the entry's
// address.
struct ModuleEntry {
  SharedLibrary library;
  void* entry = nullptr;
};
// Loads path and finds entryPoint in it. On failure entry is null and error
// says why: the loader's text, or which of the two steps failed when the
// loader has none.
ModuleEntry loadModuleEntry(const std::string& path, const char* entryPoint, std::string& error);

// The path of the loaded file (the program or a shared library) that holds
// address, as the loader knows it (a program started without a folder in its
// name has none); empty when no loaded file holds it.
std::string modulePathOf(const void* address);
