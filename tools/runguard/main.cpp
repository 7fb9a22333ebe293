// runguard: runs one child program and kills it when the byte 0x18 (Ctrl-X)
// or 0x03 (Ctrl-C) arrives on standard input.
//
//   runguard [/belownormal] program [arguments...]
//
// Exit codes: 0 when the child ended by itself (its own code is not passed
// on), 255 when it could not be started or was cancelled, the error number
// when it could not be killed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFailureCode = 255;
constexpr unsigned char kCancelX = 0x18;
constexpr unsigned char kCancelC = 0x03;

// Below-normal priority: the child runs at nice 5, or stays at its inherited
// nice value when that is already lower in priority.
constexpr int kBelowNormalNice = 5;

// Whoever takes this lock first decides how the run ends: the watcher with a
// cancel (the child is killed, the runner ends with 255) or the main thread
// once the child has ended by itself (the runner ends with 0). A cancel and
// the child's end can therefore never mix into a cancelled run reporting 0.
std::mutex gOutcomeLock;
bool gChildEnded = false;

[[noreturn]] void ReportTerminateFailure(int error) {
  std::printf("%s failed with error %d: %s\n", "TerminateProcess", error, std::strerror(error));
  std::fflush(stdout);
  ::_exit(error);
}

void WatchForCancel(pid_t child) {
  for (;;) {
    unsigned char byte;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    // At the end of input no cancel can arrive any more: stop watching and
    // leave the child running; the main thread still waits for it.
    if (got <= 0) return;
    if (byte != kCancelX && byte != kCancelC) continue;

    std::lock_guard<std::mutex> lock(gOutcomeLock);
    if (gChildEnded) return;
    std::fputs("Terminating Process\n", stdout);
    std::fflush(stdout);
    // The main thread has not reaped the child (it waits without reaping), so
    // this pid is still ours even if the child has just ended.
    if (::kill(child, SIGKILL) != 0) ReportTerminateFailure(errno);
    ::_exit(kFailureCode);
  }
}

// Runs in the forked child before exec: below-normal priority when asked,
// standard input from /dev/null (the cancel pipe stays with the runner), no
// descriptor beyond the standard three, default SIGPIPE handling.
void prepareChild(bool belowNormal) {
  if (belowNormal) {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice < kBelowNormalNice) ::setpriority(PRIO_PROCESS, 0, kBelowNormalNice);
  }
  int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0 && null != STDIN_FILENO) {
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit limit{};
    int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                      ? static_cast<int>(limit.rlim_cur)
                      : 1024;
    for (int fd = 3; fd < highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  std::signal(SIGPIPE, SIG_DFL);
}

// Starts args[0] with args as its argument vector. A program named with a '/'
// is run from that path only; a bare name is looked up on PATH. An exec
// failure comes back through a close-on-exec pipe.
bool startChild(char** args, bool belowNormal, pid_t& pid) {
  if (args[0] == nullptr) return false;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (pid == 0) {
    ::close(report[0]);
    prepareChild(belowNormal);
    ::execvp(args[0], args);
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == 0) return true;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output must not kill the runner before it has killed the child.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGCHLD ignored by whoever started us would let the kernel reap the child
  // at once, and the pid that a cancel kills could then be someone else's.
  std::signal(SIGCHLD, SIG_DFL);

  int first = 1;
  bool belowNormal = false;
  if (argc >= 3 && ::strncasecmp(argv[1], "/belownormal", 12) == 0) {
    belowNormal = true;
    first = 2;
  }

  pid_t child = 0;
  if (!startChild(argv + first, belowNormal, child)) {
    std::fputs("CreateProcess failed.", stdout);
    return kFailureCode;
  }

  try {
    std::thread(WatchForCancel, child).detach();
  } catch (const std::system_error&) {
    std::fputs("CreateThread failed.", stdout);
    return kFailureCode;
  }

  // Wait without reaping, so that the watcher's kill can never reach another
  // process that got the pid after the child's end.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(gOutcomeLock);
  gChildEnded = true;
  return 0;
}
