#include "core/os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

std::vector<std::string> names(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ReplacingFile createOrFail(const std::string& target) {
  OsResult<ReplacingFile> created = ReplacingFile::create(target);
  EXPECT_TRUE(created) << created.errorText();
  return std::move(created).value();
}

TEST(ReplacingFile, TheTargetChangesOnlyAtTheCommit) {
  TempDir dir;
  const std::string target = dir.file("out.txt");
  std::ofstream(target) << "old";
  {
    ReplacingFile file = createOrFail(target);
    ASSERT_TRUE(file.writeAll("new text", 8));
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(dir).size(), 2u);
    ReplacingFile moved(std::move(file));
    ASSERT_TRUE(moved.commit());
    EXPECT_FALSE(moved.commit());
  }
  EXPECT_EQ(contents(target), "new text");
  EXPECT_EQ(names(dir), std::vector<std::string>{"out.txt"});
  // Made with the permissions of any new file.
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(ReplacingFile, ADroppedOrFailedFileLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const std::string target = dir.file("out.txt");
  std::ofstream(target) << "old";
  {
    ReplacingFile file = createOrFail(target);
    ASSERT_TRUE(file.writeAll("partial", 7));
  }
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(names(dir), std::vector<std::string>{"out.txt"});

  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(dir.file("folder"));
  ReplacingFile file = createOrFail(dir.file("folder"));
  const OsStatus status = file.commit();
  EXPECT_EQ(status.error(), EISDIR);
  EXPECT_EQ(names(dir), (std::vector<std::string>{"folder", "out.txt"}));

  OsResult<ReplacingFile> missing = ReplacingFile::create(dir.file("none/out.txt"));
  EXPECT_EQ(missing.error(), ENOENT);
}

TEST(ReplacingFile, AReadOnlyTargetIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string target = dir.file("locked.txt");
  std::ofstream(target) << "kept";
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  OsResult<ReplacingFile> refused = ReplacingFile::create(target);
  EXPECT_EQ(refused.error(), EACCES);
  EXPECT_EQ(contents(target), "kept");
  EXPECT_EQ(names(dir), std::vector<std::string>{"locked.txt"});
}

}  // namespace
