// dropwick: deletes the files named on its command line. Without
// administrator rights it runs an elevated copy of itself with the same
// arguments, waits for it and ends with its exit code.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The program that runs a command with administrator rights after asking the
// user, fixed at build time. Its two refusal codes: the prompt was dismissed,
// or the user is not authorised.
constexpr const char* kElevator = DROPWICK_ELEVATOR;
constexpr int kElevatorDismissed = 126;
constexpr int kElevatorNotAuthorised = 127;

// Administrator rights are an effective uid of 0. The query answers false
// with the system's error number in `error` when it fails; `admin` is then
// unknown.
bool IsRunAsAdmin(bool& admin, int& error) {
  uid_t real = 0;
  uid_t effective = 0;
  uid_t saved = 0;
  if (::getresuid(&real, &effective, &saved) != 0) {
    error = errno;
    return false;
  }
  admin = effective == 0;
  return true;
}

// The argument vector is the split command line; without one (not even the
// program's name: a start with an empty vector) there is nothing to split.
bool commandLineSplit(int argc, char** argv) {
  return argc >= 1 && argv != nullptr && argv[0] != nullptr;
}

bool ownPath(std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      path = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Runs "<elevator> <own path> <arguments...>" and waits for it. The arguments
// go over as a vector, so the elevated copy deletes exactly the paths given
// here, whatever quotes, blanks or backslashes they hold. Returns false when
// the elevated copy did not run.
bool RelaunchElevated(int argc, char** argv, int& exitCode) {
  std::string self;
  if (!commandLineSplit(argc, argv) || !ownPath(self)) return false;
  std::vector<char*> args;
  args.reserve(static_cast<size_t>(argc) + 2);
  args.push_back(const_cast<char*>(kElevator));
  args.push_back(self.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);

  std::fflush(stdout);  // our line comes before the elevated copy's output
  pid_t pid = 0;
  if (::posix_spawn(&pid, kElevator, nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  if (waited < 0 || !WIFEXITED(status)) {
    // The copy ran but its result is unknown: that is never a success.
    exitCode = 1;
    return true;
  }
  int code = WEXITSTATUS(status);
  if (code == kElevatorDismissed || code == kElevatorNotAuthorised) return false;
  exitCode = code;
  return true;
}

// Deletes each path in order with unlink, which never removes a folder. The
// first failure ends the run; the paths after it are not tried.
int deleteAll(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("Delete: %s ... ", argv[i]);
    if (::unlink(argv[i]) == 0) {
      std::fputs("done.\n", stdout);
      continue;
    }
    int error = errno;
    std::fputs("failed!\n", stdout);
    std::printf("DeleteFileW(%s) failed w/err %lu: %s\n", argv[i],
                static_cast<unsigned long>(error), std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGCHLD ignored by whoever started us would let the kernel reap the
  // elevated copy at once and lose its exit code.
  std::signal(SIGCHLD, SIG_DFL);
  bool admin = false;
  int error = 0;
  if (!IsRunAsAdmin(admin, error)) {
    std::printf("IsRunAsAdmin failed w/err %lu\n", static_cast<unsigned long>(error));
    return 1;
  }
  if (admin) {
    if (!commandLineSplit(argc, argv)) {
      std::fputs("Error: Unable to parse command line.\n", stdout);
      return 1;
    }
    return deleteAll(argc, argv);
  }

  std::fputs("Not an admin. Attempting Elevation...\n", stdout);
  int exitCode = 1;
  if (!RelaunchElevated(argc, argv, exitCode)) {
    std::fputs("Unable to elevate.\n", stdout);
    return 1;
  }
  return exitCode;
}
