#include "io/IFileSystem.h"

#include <algorithm>
#include <filesystem>

std::string IFileSystem::resolve(const std::string& path, const std::string& base,
                                 std::optional<bool> wantFile) {
  namespace fs = std::filesystem;
  // A stored path holding a NUL names, as a C string, another place than the
  // one written: refused.
  if (path.find('\0') != std::string::npos) return {};
  auto acceptable = [&](const fs::path& p) {
    if (!exists(p.string())) return false;
    if (!wantFile) return true;
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec)) == *wantFile;
  };
  if (acceptable(path)) return path;

  std::error_code ec;
  fs::path dir = base;
  fs::file_status baseStatus = fs::symlink_status(dir, ec);
  if (fs::exists(baseStatus) && !fs::is_directory(baseStatus) && !fs::is_symlink(baseStatus))
    dir = dir.parent_path();

  // Stored paths may come from Windows, where '\\' separates elements too.
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  fs::path tail;
  for (fs::path rest = slashed; !rest.empty();) {
    fs::path element = rest.filename();
    if (!element.empty()) tail = tail.empty() ? element : element / tail;
    // A tail that climbs out of dir ("..") could reach anything.
    fs::path normal = tail.lexically_normal();
    bool inside = !tail.empty() && (normal.empty() || *normal.begin() != "..");
    if (inside) {
      fs::path candidate = dir / tail;
      if (acceptable(candidate)) return candidate.string();
    }
    fs::path parent = rest.parent_path();
    rest = parent == rest || parent.relative_path().empty() ? fs::path() : parent;
  }
  return {};
}
