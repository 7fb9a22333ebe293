/*
 * Runs DefFileSystem against real files: a test lays out files and folders in its own TempDir,
 * calls one operation, and compares the result with paths or bytes it knows. Reading goes through
 * openRead, whose stream type depends on whether the stored file carries the cipher signature, so
 * encipher() supplies the signed inputs. Folder opening is observed through a fake program placed
 * on PATH, which writes to a log that the test polls. The last tests cover the path helpers and
 * the shared default file system.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "io/BufferedReadStream.h"
#include "io/DecryptReadStream.h"
#include "io/DefFileSystem.h"
#include "io/Encipher.h"
#include "io/Paths.h"
#include "io/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Asks for size() bytes in a single read, so the stream must stand at its start; from a later
// position the read would run past the end and throw.
std::vector<unsigned char> readStream(ReadStream& s) {
  std::vector<unsigned char> out(static_cast<std::size_t>(s.size()));
  s.read(out.data(), out.size());
  return out;
}

TEST(DefFileSystem, TimesAndSizes) {
  TempDir dir;
  DefFileSystem files(true);
  std::string path = dir.write("f", iota(10));
  fs::last_write_time(  // 1970-01-01T00:00:01Z
      path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1))));
  // One second after the epoch comes back as 1000, so times are counted in milliseconds.
  EXPECT_EQ(files.lastWriteTime(path), 1000);
  EXPECT_EQ(files.size(path), 10);
  // A folder has size 0, which keeps it apart from the -1 of a missing path.
  EXPECT_EQ(files.size(dir.str()), 0);
  // Creation time where the file system records it.
  std::int64_t created = files.creationTime(path);
  // -1 means that no creation time is available, and the check is then skipped.
  if (created != -1) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // The tolerance is 60000 ms, one minute, between creating the file and reading the clock here.
    EXPECT_NEAR(double(created), double(now), 60000.0);
  }
  std::string missing = dir.file("missing");
  // A missing path is reported by value, -1 or false, and not by an exception.
  EXPECT_EQ(files.lastWriteTime(missing), -1);
  EXPECT_EQ(files.creationTime(missing), -1);
  EXPECT_EQ(files.size(missing), -1);
  EXPECT_FALSE(files.exists(missing));
  EXPECT_TRUE(files.exists(path));
  EXPECT_TRUE(files.exists(dir.str()));
}

TEST(DefFileSystem, ListDescendsAndStops) {
  TempDir dir;
  DefFileSystem files(true);
  dir.write("a.txt", {});
  dir.write("b.dat", {});
  dir.write("sub/c.txt", {});
  std::string root = dir.str() + "/";
  std::vector<std::string> seen;
  // Returning true from the callback asks list to go on; false ends the listing.
  auto all = [&](const std::string& p) {
    seen.push_back(p);
    return true;
  };
  EXPECT_TRUE(files.list(root + "*", true, all));
  // Directory order is not defined, so the order of the calls is left open. The folder sub is
  // reported as well as its content.
  EXPECT_THAT(
      seen, UnorderedElementsAre(root + "a.txt", root + "b.dat", root + "sub", root + "sub/c.txt"));
  seen.clear();
  EXPECT_TRUE(files.list(root + "*.txt", true, all));
  EXPECT_THAT(seen, ElementsAre(root + "a.txt"));  // sub does not match, so it is not entered
  seen.clear();
  EXPECT_TRUE(files.list(root + "*", false, all));
  // Without descending, the three entries are a.txt, b.dat and sub; sub/c.txt is left out.
  EXPECT_EQ(seen.size(), 3u);

  int calls = 0;
  // The first call returns 1 < 2, true; the second returns 2 < 2, false. The listing stops there
  // and passes the refusal on as its own false result.
  EXPECT_FALSE(files.list(root + "*", true, [&](const std::string&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  // A folder that does not exist counts as an empty listing, not as a stopped one.
  EXPECT_TRUE(files.list(root + "nothing/*", true, all));
}

TEST(DefFileSystem, ListTakesBracketsInNamesLiterally) {
  TempDir dir;
  DefFileSystem files(true);
  dir.write("a[1].txt", {});
  dir.write("a1.txt", {});
  std::string root = dir.str() + "/";
  // In a shell pattern [1] would stand for the single character 1, and a[1].txt would then match
  // a1.txt. Here brackets match themselves while * and ? keep their meaning, so the three patterns
  // find the same one file.
  for (const char* name : {"a[1].txt", "a[1]*", "?[1].txt"}) {
    std::vector<std::string> seen;
    EXPECT_TRUE(files.list(root + name, false, [&](const std::string& p) {
      seen.push_back(p);
      return true;
    }));
    EXPECT_THAT(seen, ElementsAre(root + "a[1].txt")) << name;
  }
}

TEST(DefFileSystem, ListDoesNotFollowLinkLoops) {
  TempDir dir;
  DefFileSystem files(true);
  fs::create_directory(dir.file("d"));
  // The link d/up leads back to the top folder, so following it would give d/up/d/up and so on.
  fs::create_directory_symlink(dir.str(), dir.file("d/up"));
  int calls = 0;
  // The two expected calls are for d and d/up: the link is reported but not entered. The limit of
  // 100 makes a looping listing end with false instead of running on.
  EXPECT_TRUE(
      files.list(dir.str() + "/*", true, [&](const std::string&) { return ++calls < 100; }));
  EXPECT_EQ(calls, 2);
}

TEST(DefFileSystem, ResolveFindsMovedFilesByTheirTails) {
  TempDir dir;
  DefFileSystem files(true);
  std::string base = dir.write("new/proj/model.doc", {});
  std::string found = dir.write("new/proj/data/a.txt", {});
  // The old folder is gone, but the tail data/a.txt exists under new/proj, the folder of base, and
  // that gives the result.
  EXPECT_EQ(files.resolve("/no/such/old/proj/data/a.txt", base, std::nullopt), found);
  // Backslashes separate folders too, so a path saved on Windows resolves in the same way.
  EXPECT_EQ(files.resolve("D:\\old\\proj\\data\\a.txt", base, std::nullopt), found);
  // A base that does not exist is taken as the folder itself.
  EXPECT_EQ(files.resolve("/no/such/old/data/a.txt", dir.file("new/proj"), std::nullopt), found);
  // The missing gone is itself taken as the folder, and the search does not climb from it to
  // new/proj, where data/a.txt would be found.
  EXPECT_EQ(files.resolve("/no/such/old/data/a.txt", dir.file("new/proj/gone"), std::nullopt), "");
  // An existing path comes back unchanged, wherever base is.
  EXPECT_EQ(files.resolve(found, "/elsewhere/x.doc", std::nullopt), found);
  // wantFile picks regular files or everything else.
  EXPECT_EQ(files.resolve("/old/data", base, true), "");
  EXPECT_EQ(files.resolve("/old/data", base, false), dir.file("new/proj/data"));
  EXPECT_EQ(files.resolve("/old/data/a.txt", base, false), "");
}

TEST(DefFileSystem, ResolveStaysInsideTheBaseFolder) {
  TempDir dir;
  DefFileSystem files(true);
  std::string base = dir.write("a/b/model.doc", {});
  // From a/b, the path ../../secret.txt leads exactly to this file. It has to exist, or the empty
  // results below would prove nothing about leaving the folder.
  dir.write("secret.txt", {});
  EXPECT_EQ(files.resolve("../../secret.txt", base, std::nullopt), "");
  EXPECT_EQ(files.resolve("/old/../../secret.txt", base, std::nullopt), "");
  EXPECT_EQ(files.resolve("C:\\old\\..\\..\\secret.txt", base, std::nullopt), "");
}

// As a C string, a path with a NUL names another place than the whole text.
TEST(DefFileSystem, ResolveRefusesPathsHoldingANul) {
  TempDir dir;
  DefFileSystem files(true);
  std::string base = dir.write("a/b/model.doc", {});
  std::string found = dir.write("a/b/data/x.txt", {});
  // The length is passed because a std::string built from the literal alone would end at the NUL.
  // The part before the NUL names an existing file, yet the path is refused.
  EXPECT_EQ(files.resolve(found + std::string("\0/other", 7), base, std::nullopt), "");
  EXPECT_EQ(files.resolve(std::string("/old/data/x.txt\0", 16), base, std::nullopt), "");
  EXPECT_EQ(files.resolve(std::string("..\0/data/x.txt", 15), base, std::nullopt), "");
  // The same tail without a NUL is found, so the refusals above come from the NUL and not from a
  // missing file.
  EXPECT_EQ(files.resolve("/old/data/x.txt", base, std::nullopt), found);
}

TEST(DefFileSystem, OpenReadGivesPlainAndDecipheredBytes) {
  TempDir dir;
  DefFileSystem files(true);
  auto payload = iota(40000);
  // Mode 0 adds the signature and header but leaves the payload as it is; mode 1 also pads and
  // transforms it.
  for (const auto& [name, stored] : {std::pair{"plain", payload},
                                     {"signed", encipher(payload, 0)},
                                     {"enciphered", encipher(payload, 1)}}) {
    SCOPED_TRACE(name);
    auto s = files.openRead(dir.write(name, stored), 0);
    // The size is that of the payload, without the header or the padding of mode 1.
    EXPECT_EQ(s->size(), std::int64_t(payload.size()));
    EXPECT_EQ(readStream(*s), payload);
    // A plain file is read through its buffer alone, with no filter that
    // only forwards; the others through the deciphering filter.
    const bool plain = std::string(name) == "plain";
    EXPECT_EQ(dynamic_cast<BufferedReadStream*>(s.get()) != nullptr, plain);
    EXPECT_EQ(dynamic_cast<DecryptReadStream*>(s.get()) != nullptr, !plain);
  }
  // Short files are plain data; a missing file is simply not open.
  for (std::size_t n : {0, 1, 9}) {
    auto s = files.openRead(dir.write("short", iota(n)), 0);
    EXPECT_EQ(readStream(*s), iota(n));
  }
  // Opening a missing file for reading still returns an object; the failure shows in isOpen() and
  // as an int thrown by read.
  auto missing = files.openRead(dir.file("missing"), 1);
  EXPECT_FALSE(missing->isOpen());
  unsigned char b;
  EXPECT_THROW(missing->read(&b, 1), int);

  // Built with false, the file system does no deciphering: the file left by the loop above comes
  // back with its header and transformed bytes.
  DefFileSystem raw(false);
  auto s = raw.openRead(dir.file("enciphered"), 0);
  EXPECT_EQ(readStream(*s), encipher(payload, 1));
}

TEST(DefFileSystem, OpenWriteAppendsThroughABuffer) {
  TempDir dir;
  DefFileSystem files(true);
  std::string path = dir.write("f", {1, 2});
  {
    auto s = files.openWrite(path, kOpenBuffered | kOpenAppend);
    s->write("\x03\x04", 2);
    // readAll opens the file separately and so sees just what has reached it: the two old bytes.
    EXPECT_EQ(readAll(path).size(), 2u);  // still in the buffer
    s->close();
  }
  EXPECT_EQ(readAll(path), std::vector<unsigned char>({1, 2, 3, 4}));
  {
    // Without kOpenAppend the four earlier bytes are dropped. The stream is closed by leaving the
    // block, before the file is checked.
    auto s = files.openWrite(path, kOpenSparse);
    auto* sparse = dynamic_cast<ISeekable*>(s.get());
    ASSERT_NE(sparse, nullptr);
    s->write("\x05", 1);
  }
  EXPECT_EQ(readAll(path), std::vector<unsigned char>({5}));
  // Opening for writing throws at once, unlike openRead, which returns a stream that is not open.
  EXPECT_THROW(files.openWrite(dir.file("no/folder/f"), 0), std::runtime_error);
}

TEST(DefFileSystem, Remove) {
  TempDir dir;
  DefFileSystem files(true);
  std::string path = dir.write("f", {});
  EXPECT_EQ(files.remove(path), 0);
  EXPECT_FALSE(files.exists(path));
  try {
    files.remove(path);
    // Reached when the second remove raises nothing, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No such file or directory\n");
  }
}

// Puts a fake xdg-open first on the search path; it records its arguments.
class FakeOpener {
 public:
  explicit FakeOpener(const TempDir& dir) : log_(dir.file("opened.log")) {
    std::string bin = dir.file("bin");
    fs::create_directories(bin);
    // The script logs its argument count and first argument, for example 1|/some/folder/. The
    // temporary ofstream closes at the end of this statement, so the script is complete before it
    // is made executable and run.
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log_ << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
  }
  // PATH belongs to the whole process, so the old value is put back to keep the fake out of later
  // tests.
  ~FakeOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }

  // The recorded calls, sorted, once count of them have arrived.
  std::vector<std::string> calls(std::size_t count) const {
    std::vector<std::string> lines;
    // The opener runs as a separate process and may log late. Up to 500 rounds of 10 ms wait about
    // five seconds; after that the lines found so far are returned, even if fewer than count.
    for (int i = 0; i < 500 && lines.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The log is read from its start in each round, so lines from the round before must go or
      // they would be counted twice.
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  std::string log_;
  std::string oldPath_;
};

TEST(DefFileSystem, ShowInFolderOpensEachFolderOnceWithoutAShell) {
  TempDir dir;
  FakeOpener opener(dir);
  // Passed through a shell, this folder name would run touch and leave a file named pwned; the
  // spaces and the semicolon would also split it.
  std::string odd = dir.str() + "/$(touch pwned); x";
  fs::create_directories(odd);
  fs::create_directories(dir.file("b"));
  DefFileSystem files(true);
  // Five paths lead to two calls: both files in b share one folder despite the doubled slashes,
  // noFolder has no folder part, and gone does not exist.
  files.showInFolder({dir.file("b/1.txt"), odd + "/2.txt", dir.str() + "//b//3.txt", "noFolder",
                      dir.file("gone/4.txt")});
  // The leading 1 shows that the odd name arrived as a single argument. It sorts first because $
  // comes before b.
  EXPECT_THAT(opener.calls(2), ElementsAre("1|" + odd + "/", "1|" + dir.str() + "/b/"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(odd + "/pwned"));
}

// The split falls after the last separator of either kind, and the folder keeps that separator, so
// folder and name joined give the path again.
TEST(Paths, FolderAndFileName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"a/b\\c.txt", "a/b\\", "c.txt"},
      {"a\\b/c", "a\\b/", "c"},
      {"c.txt", "", "c.txt"},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(pathFileName(c.path), c.name) << c.path;
  }
}

TEST(Paths, LibraryPathIsUnderTheModuleFolder) {
  const std::string& folder = exeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // The test program links this code, so its folder is the module's.
  EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path().string() + "/");
  EXPECT_EQ(resolveLibPath("x.so"), folder + "lib/x.so");
  // A leading slash does not make the name absolute; the result stays under lib.
  EXPECT_EQ(resolveLibPath("/x.so"), folder + "lib/x.so");
  EXPECT_EQ(resolveLibPath(""), "");
}

TEST(DefaultFileSystem, IsOneProcessWideObject) {
  // Both calls must give the same pointer, not two equal objects.
  EXPECT_EQ(defaultFileSystem(), defaultFileSystem());
  EXPECT_NE(dynamic_cast<DefFileSystem*>(defaultFileSystem().get()), nullptr);
}

}  // namespace
