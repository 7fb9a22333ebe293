/*
 * Exercises path status, folder listing, name patterns and detached process start against real
 * files, folders and symbolic links in a temporary folder. Expected failures are compared by their
 * errno value. Results that depend on the file system or on timing are given room: an entry type
 * may be unknown, and a child's work is polled for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/os/FolderReader.h"
#include "core/os/PathStatus.h"
#include "core/os/Process.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(PathStatus, TellsKindSizeAndTimes) {
  TempDir dir;
  std::string file = dir.write("f", std::vector<unsigned char>(123, 'x'));
  fs::create_directory_symlink(dir.str(), dir.file("link"));

  OsResult<PathStatus> status = statPath(file);
  ASSERT_TRUE(status) << status.errorText();
  EXPECT_TRUE(status.value().typeKnown);
  EXPECT_FALSE(status.value().isFolder);
  EXPECT_EQ(status.value().size, 123);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // Both times are in milliseconds, so the tolerance is one minute either way.
  EXPECT_NEAR(double(status.value().lastWriteTime), double(now), 60000.0);

  EXPECT_TRUE(statPath(dir.str()).value().isFolder);
  // Through the link to a folder, or the link itself.
  EXPECT_TRUE(statPath(dir.file("link")).value().isFolder);
  EXPECT_FALSE(statPath(dir.file("link"), false).value().isFolder);

  OsResult<PathStatus> missing = statPath(dir.file("missing"));
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.errorText(), "No such file or directory");
}

TEST(PathStatus, ExistenceFollowsLinks) {
  TempDir dir;
  std::string file = dir.write("f", {});
  // The target is never created: the link itself is there, but following it leads nowhere, which
  // counts as not existing.
  fs::create_symlink(dir.file("gone"), dir.file("dangling"));
  EXPECT_TRUE(pathExists(file));
  EXPECT_TRUE(pathExists(dir.str()));
  EXPECT_FALSE(pathExists(dir.file("gone")));
  EXPECT_FALSE(pathExists(dir.file("dangling")));
}

TEST(FolderReader, ListsEveryEntryOnceWithoutDotEntries) {
  TempDir dir;
  dir.write("a.txt", {});
  dir.write("sub/b.txt", {});
  fs::create_directory_symlink(dir.file("sub"), dir.file("link"));

  OsResult<FolderReader> reader = FolderReader::open(dir.str());
  ASSERT_TRUE(reader) << reader.errorText();
  std::vector<std::pair<std::string, FolderEntry::Type>> seen;
  FolderEntry entry;
  while (reader.value().next(entry)) seen.emplace_back(entry.name, entry.type);
  EXPECT_FALSE(reader.value().next(entry));  // stays at the end
  // The system lists a folder in no particular order, so the entries are sorted before they are
  // checked by index. Three are expected, not four: "sub/b.txt" lies one level down and is not
  // listed.
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, "a.txt");
  EXPECT_EQ(seen[1].first, "link");
  EXPECT_EQ(seen[2].first, "sub");
  // File systems that do not tell the type leave it Unknown.
  for (auto& [name, type] : seen) {
    if (type == FolderEntry::Type::Unknown) continue;
    // Compares two booleans, so it also demands that "link" is not reported as a folder although
    // it points to one.
    EXPECT_EQ(type == FolderEntry::Type::Folder, name == "sub") << name;
  }

  OsResult<FolderReader> missing = FolderReader::open(dir.file("missing"));
  EXPECT_EQ(missing.error(), ENOENT);
  // A failed open still yields a reader, and that reader is at its end from the start.
  EXPECT_FALSE(missing.value().next(entry));
}

TEST(FolderReader, FileNamePatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern has to cover the whole name, so "*.txt" rejects "a.txt.bak", and '?' stands for
  // exactly one character. A backslash makes the bracket literal, and case counts.
  const Case cases[] = {
      {"*", "anything.txt", true}, {"*.txt", "a.txt", true}, {"*.txt", "a.txt.bak", false},
      {"?.txt", "ab.txt", false},  {"a?c", "abc", true},     {"[ab]", "b", true},
      {"\\[ab]", "[ab]", true},    {"\\[ab]", "a", false},   {"A*", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(Process, StartsAProgramWithItsArgumentsAndNoShell) {
  TempDir dir;
  // A shell would expand the '*' and split at the blank.
  std::string target = dir.file("made by * child");
  ASSERT_TRUE(startDetachedProcess({"touch", target}));
  // The child may still be running when the start returns, so the file is looked for up to 1000
  // times, 10 ms apart, about ten seconds.
  for (int i = 0; i < 1000 && !fs::exists(target); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(target));

  // A failed exec has to come back to the caller as an error, and so does an empty list, which
  // names no program.
  EXPECT_EQ(startDetachedProcess({"vandrile-no-such-program"}).error(), ENOENT);
  EXPECT_EQ(startDetachedProcess({}).error(), EINVAL);
}

}  // namespace
