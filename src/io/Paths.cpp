/*
 * Splits paths at their last separator and builds library paths from the folder of the module
 * holding this code. Both '/' and '\\' count as separators.
 */
#include "io/Paths.h"

#include <filesystem>
#include <vector>

#include "core/os/SharedLibrary.h"
#include "io/IFileSystem.h"

const std::string& exeFolder() {
  // Worked out on the first call and kept, so later calls return the same string.
  static const std::string folder = [] {
    std::string path = modulePathOf(reinterpret_cast<const void*>(&exeFolder));
    std::error_code ec;
    // The main program may be named without a folder; ask the kernel then.
    if (path.find('/') == std::string::npos)
      path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    else
      path = std::filesystem::absolute(path, ec).string();
    return std::string(pathFolder(path));
  }();
  return folder;
}

std::string_view pathFolder(std::string_view path) {
  // "/opt/app/x.so" gives "/opt/app/"; pathFileName gives the rest, "x.so".
  std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

std::string_view pathFileName(std::string_view path) {
  std::size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string resolveLibPath(const std::string& name) {
  static const std::vector<std::string> folders = {"lib"};
  if (name.empty()) return name;
  std::string sep = name.front() == '/' || name.front() == '\\' ? "" : "/";
  // Existence is checked only when there is a choice of folders; with one, its candidate is
  // returned whether or not it exists.
  if (folders.size() >= 2) {
    for (const std::string& folder : folders) {
      std::string candidate = exeFolder() + folder + sep + name;
      if (defaultFileSystem()->exists(candidate)) return candidate;
    }
  }
  return exeFolder() + folders.front() + sep + name;
}
