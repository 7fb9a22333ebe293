// vandrile: starts the application's start program from this program's own
// folder with the arguments unchanged, waits for it, reports the two known
// failure codes in boxes and ends with its exit code. An argument containing
// "-J-DSafeMode" keeps the output visible and waits for a key before ending.
#include "MessageBox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// The start program's file name, fixed at build time; it is only ever looked
// for in the launcher's own folder, never on PATH.
constexpr const char* kStartProgram = VANDRILE_START_PROGRAM;

// Exit statuses are 8 bits: the "cannot start / cannot read" code -1 and the
// Java VM's "cannot reserve memory" code -4 arrive as 255 and 252.
constexpr int kFailureCode = 255;
constexpr int kJavaMemoryCode = 252;
constexpr int kUnknownErrorCode = 1;

constexpr const char* kSafeModeOption = "-J-DSafeMode";

bool isSafeMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strstr(argv[i], kSafeModeOption) != nullptr) return true;
  }
  return false;
}

// The folder of this executable without a trailing '/'. The buffer grows
// until the whole link fits, so a deep folder is never cut short.
bool ownFolder(std::string& folder) {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  folder = path.substr(0, slash);
  return true;
}

// Starts <folder>/<start program> with our own arguments after it. The child
// inherits the standard streams (in safe mode they are the terminal's).
bool startProgram(int argc, char** argv, pid_t& pid) {
  std::string folder;
  if (!ownFolder(folder)) return false;
  std::string program = folder + '/' + kStartProgram;
  std::vector<char*> args;
  args.reserve(static_cast<size_t>(argc) + 1);
  args.push_back(program.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) == 0;
}

// Waits for one key without echo. Without a terminal on standard input the
// controlling terminal is used; without any terminal there is nobody to press
// a key, so the wait is skipped.
void waitForKey() {
  int fd = STDIN_FILENO;
  int opened = -1;
  if (!::isatty(fd)) {
    opened = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return;
    fd = opened;
  }
  termios saved{};
  if (::tcgetattr(fd, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) == 0) {
      char key;
      while (::read(fd, &key, 1) < 0 && errno == EINTR) {
      }
      ::tcsetattr(fd, TCSANOW, &saved);
    }
  }
  if (opened >= 0) ::close(opened);
}

}  // namespace

int main(int argc, char** argv) {
  // SIGCHLD ignored by whoever started us would let the kernel reap the start
  // program at once and lose its exit code.
  std::signal(SIGCHLD, SIG_DFL);
  const bool safeMode = isSafeMode(argc, argv);
  if (safeMode) {
    // The output is already on the terminal; unbuffered, it shows up in
    // order with the start program's own output.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }

  pid_t pid = 0;
  if (!startProgram(argc, argv, pid)) {
    // The caption is the name users know this box by, whatever the start
    // program is called in this build.
    showMessageBox("vq.exe", "Error Starting Process");
    return kFailureCode;
  }

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  int exitCode = kFailureCode;
  if (waited < 0) {
    std::fputs("error", stdout);
  } else if (WIFEXITED(status)) {
    exitCode = WEXITSTATUS(status);
  }
  // A program killed by a signal has no exit code: the failure code stays.

  if (exitCode == kJavaMemoryCode) {
    showMessageBox("Vandrile Error",
                   "Unable to reserve enough memory to start the Java VM. Additional \n"
                   "information on this error is available in the users guide.\n\n");
  } else if (exitCode == kUnknownErrorCode) {
    showMessageBox("Vandrile Error",
                   "An unknown error has caused this application to halt.  For \n"
                   "additional information, use the Safe Mode launcher.\n\n");
  }

  if (safeMode) {
    std::fputs("[SAFE MODE] Press any key to exit...\n", stdout);
    waitForKey();
  }
  return exitCode;
}
