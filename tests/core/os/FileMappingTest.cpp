/*
 * Maps small temporary files in three modes, writes through two of the mappings and reads the file
 * back with a plain stream to see whether the write reached it. A second test provokes failures
 * and compares both the error number and the step reported through the out parameter.
 */
#include "core/os/FileMapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.h"

namespace filemappingtest {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string make(const TempDir& dir, const char* name, const std::string& bytes) {
  const std::string path = dir.file(name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes it, so
  // the bytes are in the file before it gets mapped.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(FileMapping, EachModeMapsTheWholeFileAndKeepsWritesWhereItSays) {
  TempDir dir;
  const std::string path = make(dir, "data", "abcdef");

  OsResult<MappedFile> readOnly = mapFile(path, FileMapMode::ReadOnly);
  ASSERT_TRUE(readOnly) << readOnly.errorText();
  EXPECT_EQ(readOnly.value().size, 6u);
  EXPECT_EQ(std::memcmp(readOnly.value().address, "abcdef", 6), 0);
  EXPECT_TRUE(unmapFile(readOnly.value()));

  OsResult<MappedFile> shared = mapFile(path, FileMapMode::ReadWrite);
  ASSERT_TRUE(shared) << shared.errorText();
  static_cast<char*>(shared.value().address)[0] = 'X';
  EXPECT_TRUE(unmapFile(shared.value()));
  EXPECT_EQ(contents(path), "Xbcdef");

  OsResult<MappedFile> copy = mapFile(path, FileMapMode::CopyOnWrite);
  ASSERT_TRUE(copy) << copy.errorText();
  static_cast<char*>(copy.value().address)[1] = 'Y';
  // The file already starts with 'X' from the shared write, so the private view reads "XYcdef"
  // while the file keeps its 'b'.
  EXPECT_EQ(std::memcmp(copy.value().address, "XYcdef", 6), 0);
  EXPECT_TRUE(unmapFile(copy.value()));
  EXPECT_EQ(contents(path), "Xbcdef");
}

TEST(FileMapping, FailuresNameTheirStep) {
  TempDir dir;
  struct Case {
    std::string path;
    FileMapStep step;
    int error;
  };
  // An empty file opens, but mmap refuses a length of zero with EINVAL.
  const Case cases[] = {
      {dir.file("missing"), FileMapStep::Open, ENOENT},
      {make(dir, "empty", ""), FileMapStep::Map, EINVAL},
      {dir.str(), FileMapStep::Status, EISDIR},
  };
  for (const Case& c : cases) {
    FileMapStep step = FileMapStep::Open;
    OsResult<MappedFile> mapped = mapFile(c.path, FileMapMode::ReadOnly, &step);
    ASSERT_FALSE(mapped) << c.path;
    EXPECT_EQ(step, c.step) << c.path;
    EXPECT_EQ(mapped.error(), c.error) << c.path;
  }
}

}  // namespace filemappingtest
