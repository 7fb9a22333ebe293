/*
 * Tests the owner of a raw descriptor and the File built on it, covering ownership, error
 * reporting, reading and writing, holes and interrupted reads. Ownership is judged by asking the
 * kernel whether a descriptor number is still open, not by asking the owner. Failures are checked
 * for both number and text, and the signal test uses a pipe and a second thread to hold a read
 * blocked while signals arrive.
 */
#include "core/os/File.h"

#include <gtest/gtest.h>

// Fixtures: a pipe, a signal aimed at one thread, and a look at raw
// descriptors that does not go through the code under test.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace {

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails on a number that
// is not open.
bool isOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function.
// After a failure the caller gets a File that is not open.
File openOrFail(const std::string& path, unsigned flags) {
  OsResult<File> opened = File::open(path, flags);
  EXPECT_TRUE(opened) << path << ": " << opened.errorText();
  return std::move(opened).value();
}

TEST(FileDescriptor, OwnershipMovesAndTheLastOwnerCloses) {
  // A duplicate can be closed and checked without losing the real standard output.
  int raw = ::dup(STDOUT_FILENO);
  ASSERT_GE(raw, 0);
  {
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_FALSE(second.valid());
    EXPECT_TRUE(isOpenDescriptor(raw));
  }
  // All three owners have gone out of scope; the two that were moved from held nothing to close.
  EXPECT_FALSE(isOpenDescriptor(raw));

  // Moving onto an owner closes what it held; release gives up ownership.
  int held = ::dup(STDOUT_FILENO);
  int moved = ::dup(STDOUT_FILENO);
  FileDescriptor target(held);
  target = FileDescriptor(moved);
  EXPECT_FALSE(isOpenDescriptor(held));
  int released = target.release();
  EXPECT_EQ(released, moved);
  EXPECT_FALSE(target.valid());
  EXPECT_TRUE(isOpenDescriptor(moved));
  ::close(moved);
}

TEST(FileDescriptor, CloseReportsTheSystemErrorAndEmptiesTheOwner) {
  int raw = ::dup(STDOUT_FILENO);
  ::close(raw);
  // The number is already closed, so closing it through the owner must fail. Nothing may open a
  // descriptor in between, since the kernel hands out the lowest free number and would reuse this
  // one.
  FileDescriptor stale(raw);
  OsStatus closed = stale.close();
  EXPECT_EQ(closed.error(), EBADF);
  EXPECT_EQ(closed.errorText(), "Bad file descriptor");
  EXPECT_FALSE(stale.valid());
  EXPECT_TRUE(stale.close());  // nothing left to close

  FileDescriptor good(::dup(STDOUT_FILENO));
  EXPECT_TRUE(good.close());
  EXPECT_FALSE(good.valid());
}

TEST(File, FailuresCarryTheSystemErrorAndItsText) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    unsigned flags;
    int error;
    const char* text;
  };
  const Case cases[] = {
      {"missing file", dir.file("missing"), File::kRead, ENOENT, "No such file or directory"},
      {"missing folder", dir.file("no/file"), File::kWrite | File::kCreate, ENOENT,
       "No such file or directory"},
      {"folder for writing", dir.str(), File::kWrite, EISDIR, "Is a directory"},
  };
  for (const Case& c : cases) {
    // Cleared so that a value left by the previous case cannot satisfy the errno check below.
    errno = 0;
    OsResult<File> opened = File::open(c.path, c.flags);
    EXPECT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), c.error) << c.what;
    EXPECT_EQ(opened.errorText(), c.text) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;  // code reading the last error sees it too
    EXPECT_FALSE(opened.value().isOpen()) << c.what;
  }

  // Never opened, so each operation has to answer EBADF by itself. Their differing result types
  // are converted to OsStatus to share one loop, while close() succeeds because there is nothing
  // to close.
  File closed;
  char byte;
  for (OsStatus status :
       {OsStatus(closed.read(&byte, 1)), OsStatus(closed.write("x", 1)),
        OsStatus(closed.seek(0, SeekFrom::Start)), OsStatus(closed.status()), closed.sync()}) {
    EXPECT_EQ(status.error(), EBADF);
    EXPECT_EQ(status.errorText(), "Bad file descriptor");
  }
  EXPECT_TRUE(closed.close());
  EXPECT_EQ(OsStatus().errorText(), "");
  // A failure built from error 0 becomes EIO, so it cannot be mistaken for success.
  EXPECT_EQ(OsStatus::failure(0).error(), EIO);
}

TEST(File, ReadsWritesSeeksAndTellsItsSize) {
  TempDir dir;
  std::string path = dir.file("f");
  {
    File file = openOrFail(path, File::kReadWrite | File::kCreate | File::kTruncate);
    ASSERT_TRUE(file.writeAll("hello world", 11));
    ASSERT_TRUE(file.writeAllAt("W", 1, 6));
    // Five back from the end of 11 bytes is offset 6, where the 'W' was just written. The read
    // then asks for 16 bytes and gets the 5 that are left.
    OsResult<std::int64_t> at = file.seek(-5, SeekFrom::End);
    ASSERT_TRUE(at);
    EXPECT_EQ(at.value(), 6);
    char buffer[16] = {};
    OsResult<std::size_t> got = file.read(buffer, sizeof buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got.value()), "World");
    got = file.read(buffer, sizeof buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value(), 0u);  // the end of the file
    got = file.readAt(buffer, 5, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // The earlier reads left the pointer at 11; had readAt moved it, this would be 5.
    EXPECT_EQ(file.seek(0, SeekFrom::Current).value(), 11);  // readAt leaves the file pointer
    OsResult<FileStatus> status = file.status();
    ASSERT_TRUE(status);
    EXPECT_EQ(status.value().size, 11);
    EXPECT_FALSE(status.value().isFolder);
    EXPECT_TRUE(file.sync());
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.isOpen());
  }
  // Without kTruncate the bytes stay; with it they go.
  EXPECT_EQ(openOrFail(path, File::kRead).status().value().size, 11);
  EXPECT_EQ(openOrFail(path, File::kWrite | File::kTruncate).status().value().size, 0);

  File folder = openOrFail(dir.str(), File::kRead);
  EXPECT_TRUE(folder.status().value().isFolder);
}

TEST(File, PunchedHolesReadAsZerosAndKeepTheSize) {
  TempDir dir;
  File file = openOrFail(dir.file("sparse"), File::kReadWrite | File::kCreate);
  // Three blocks of 65536 bytes, of which the middle one, bytes 65536 to 131071, is punched out.
  std::vector<char> bytes(3 * 65536, 'x');
  ASSERT_TRUE(file.writeAll(bytes.data(), bytes.size()));
  OsStatus punched = file.punchHole(65536, 65536);
  if (punched.error() == EOPNOTSUPP) GTEST_SKIP() << "no holes on this file system";
  ASSERT_TRUE(punched) << punched.errorText();
  std::vector<char> back(bytes.size());
  ASSERT_EQ(file.readAt(back.data(), back.size(), 0).value(), back.size());
  EXPECT_EQ(std::count(back.begin(), back.end(), 0), 65536);
  // The last byte before the hole and the first one after it must survive, so the hole has neither
  // spread nor shifted.
  EXPECT_EQ(back[65535], 'x');
  EXPECT_EQ(back[131072], 'x');
  EXPECT_EQ(file.status().value().size, std::int64_t(bytes.size()));
}

std::atomic<int> signalsCaught{0};

// Runs inside a signal handler, where little is allowed, so it does no more than bump an atomic
// counter.
void countSignal(int) {
  signalsCaught.fetch_add(1);
}

// A handler installed without SA_RESTART makes a blocking read fail with EINTR
// when the signal arrives; the file layer reads on.
TEST(File, ASignalDoesNotEndABlockingRead) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  File reader{FileDescriptor(ends[0])};
  File writer{FileDescriptor(ends[1])};

  struct sigaction action {};
  action.sa_handler = countSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  signalsCaught = 0;

  char byte = 0;
  // Starts as a failure, so only the reader thread's assignment can turn it into a success. The
  // main thread looks at it after the join, which is why it need not be atomic, unlike the two
  // flags polled while the thread runs.
  OsResult<std::size_t> got = OsStatus::failure(EIO);
  std::atomic<bool> started{false}, finished{false};
  std::thread thread([&] {
    started = true;
    got = reader.read(&byte, 1);
    finished = true;
  });
  while (!started) std::this_thread::yield();
  // Signal until several have been handled, most of them while the reader
  // is blocked: a read that gave up on EINTR would have ended already.
  for (int i = 0; i < 2000 && !finished && (i < 20 || signalsCaught < 5); ++i) {
    // At least 20 rounds, about 100 ms, and at most 2000, about ten seconds. Pending signals of
    // one kind merge, so the handler may run fewer times than signals are sent; hence the count of
    // those caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(::pthread_kill(thread.native_handle(), SIGUSR1), 0);
  }
  // Gives a read ended by the last signal time to set finished before it is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(finished) << "the read ended before any byte came";
  // This byte is what lets the read return; without it the join below would wait forever.
  EXPECT_TRUE(writer.writeAll("x", 1));
  thread.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GE(signalsCaught, 5);
  ASSERT_TRUE(got) << got.errorText();
  EXPECT_EQ(got.value(), 1u);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
