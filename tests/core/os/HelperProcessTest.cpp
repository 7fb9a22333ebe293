#include "core/os/HelperProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/os/HelperSandbox.h"

using Clock = std::chrono::steady_clock;

namespace {

// The sanitizers' shadow memory leaves no address space to limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif

HelperProcess started(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) {
  OsResult<HelperProcess> helper = HelperProcess::start(program, arguments, environment);
  if (!helper) ADD_FAILURE() << program << ": " << helper.errorText();
  return helper ? std::move(helper).value() : HelperProcess();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A signal mask of the process's status, bit n - 1 for signal n.
std::uint64_t signalMask(const std::string& proc, const std::string& name) {
  const std::string status = fileText(proc + "/status");
  const std::size_t at = status.find(name);
  if (at == std::string::npos) return ~std::uint64_t{0};
  return std::stoull(status.substr(at + name.size()), nullptr, 16);
}

// Whether the process is gone and reaped (not even a zombie is left).
bool reaped(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// How a helper ended, as its parent says it: it closes the channel by
// ending, so the parent hears no message.
TEST(HelperProcess, SaysHowAHelperEnded) {
  struct Case {
    const char* script;
    const char* said;
  };
  const Case cases[] = {
      {"exit 3", "ended with exit status 3"},
      // No core file is left behind.
      {"ulimit -c 0; kill -SEGV $$", "ended on signal 11 (Segmentation fault)"},
      {"ulimit -c 0; kill -ABRT $$", "ended on signal 6 (Aborted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HelperProcess helper = started("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(helper.running());
    const pid_t pid = helper.pid();
    char packet[16];
    std::size_t size = 0;
    EXPECT_EQ(helper.channel().receive(packet, sizeof(packet), size, nullptr,
                                       Clock::now() + std::chrono::seconds(30)),
              MessageChannel::Received::closed);
    EXPECT_EQ(helper.endAndDescribe(std::chrono::seconds(30)), c.said);
    EXPECT_FALSE(helper.running());
    EXPECT_TRUE(reaped(pid));
  }
}

// A helper that says nothing is waited for no longer than the deadline;
// killed, it is reaped at once, and one that outlives its grace is killed.
TEST(HelperProcess, AHelperPastItsDeadlineIsKilledAndReaped) {
  HelperProcess helper = started("/bin/sleep", {"600"});
  const pid_t pid = helper.pid();
  char packet[16];
  std::size_t size = 0;
  const auto start = Clock::now();
  EXPECT_EQ(helper.channel().receive(packet, sizeof(packet), size, nullptr,
                                     start + std::chrono::milliseconds(200)),
            MessageChannel::Received::timedOut);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  helper.kill();
  EXPECT_FALSE(helper.running());
  EXPECT_TRUE(reaped(pid));

  HelperProcess lingering = started("/bin/sleep", {"600"});
  const pid_t other = lingering.pid();
  EXPECT_EQ(lingering.endAndDescribe(std::chrono::milliseconds(50)), "was killed");
  EXPECT_TRUE(reaped(other));

  // Let go of without a word, it is killed and reaped all the same.
  pid_t dropped = 0;
  {
    HelperProcess forgotten = started("/bin/sleep", {"600"});
    dropped = forgotten.pid();
  }
  EXPECT_TRUE(reaped(dropped));
}

// A helper inherits exactly the environment given, no descriptor but its
// standard ones and the channel, and every signal at its default, whatever
// this process has open, set or ignored.
TEST(HelperProcess, AHelperInheritsNothingButWhatItIsGiven) {
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);  // without close-on-exec, as another library may open one
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGUSR1, &ignored, &saved), 0);
  ::setenv("VANDRILE_HELPER_TEST_SECRET", "not for helpers", 1);

  HelperProcess helper = started("/bin/sleep", {"600"}, {"ONE=1", "TWO=two words"});
  ::sigaction(SIGUSR1, &saved, nullptr);
  ::unsetenv("VANDRILE_HELPER_TEST_SECRET");
  ::close(leaked[0]);
  ::close(leaked[1]);
  ASSERT_TRUE(helper.running());
  const std::string proc = "/proc/" + std::to_string(helper.pid());
  // Looked at once the program runs: the spawn returns when the exec has let
  // go of this process's memory, before the new program's environment is in
  // place.
  for (const auto until = Clock::now() + std::chrono::seconds(10);
       fileText(proc + "/environ").empty() && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  EXPECT_EQ(fileText(proc + "/environ"), std::string("ONE=1\0TWO=two words\0", 20));

  // The program's own start opens and closes files of its own (the loader its
  // libraries, the C library its locale), so the listing is looked at until
  // it settles: a descriptor the helper inherited stays in it.
  const std::set<int> given{0, 1, 2, kHelperChannelFd};
  std::set<int> descriptors;
  for (const auto until = Clock::now() + std::chrono::seconds(10);;) {
    descriptors.clear();
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
      descriptors.insert(std::stoi(entry.path().filename().string()));
    }
    if (descriptors == given || Clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(descriptors, given);
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/0"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/1"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/3").string().rfind("socket:", 0), 0u);

  EXPECT_EQ(signalMask(proc, "SigBlk:"), 0u);
  // Signals 32 and 33 are the C library's own, which no program can set.
  constexpr std::uint64_t kLibraryOwn = std::uint64_t{3} << 31;
  EXPECT_EQ(signalMask(proc, "SigIgn:") & ~kLibraryOwn, 0u);
}

TEST(HelperProcess, AMissingProgramIsAnErrorAtTheStart) {
  OsResult<HelperProcess> helper = HelperProcess::start("/nonexistent/helper", {}, {});
  ASSERT_FALSE(helper);
  EXPECT_EQ(helper.error(), ENOENT);
}

// Runs check in a child process of its own (the limits and the filter
// cannot be lifted again) and answers what it wrote, or why it failed.
std::string inChild(std::string (*check)()) {
  int results[2];
  if (::pipe(results) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(results[0]);
    const std::string answer = check();
    [[maybe_unused]] const ssize_t written = ::write(results[1], answer.data(), answer.size());
    // Nothing of this process's exit (the leak check) runs in the child.
    ::_exit(0);
  }
  ::close(results[1]);
  std::string answer;
  char buffer[256];
  ssize_t read = 0;
  while ((read = ::read(results[0], buffer, sizeof(buffer))) > 0) answer.append(buffer, read);
  ::close(results[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += " (the child failed)";
  return answer;
}

std::string hardLimit(int resource) {
  rlimit limit{};
  ::getrlimit(resource, &limit);
  return std::to_string(limit.rlim_max);
}

// The limits are hard: the helper cannot raise them again.
TEST(HelperSandbox, LimitsAreSetAndCannotBeRaised) {
  const std::string answer = inChild([]() -> std::string {
    if (OsStatus limited = limitThisProcess({std::uint64_t{1} << 32, 77}); !limited) {
      return "not limited: " + limited.errorText();
    }
    std::string said = "cpu " + hardLimit(RLIMIT_CPU) + ", file size " + hardLimit(RLIMIT_FSIZE) +
                       ", core " + hardLimit(RLIMIT_CORE);
    if (kAddressSpaceLimited) {
      said += ", address space " + hardLimit(RLIMIT_AS);
    }
    const rlimit raised{RLIM_INFINITY, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_CPU, &raised) == 0) said += ", raised";
    // A file cannot grow, so none is written.
    const std::string path =
        std::filesystem::temp_directory_path() / ("vandrile-helper-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      if (::write(fd, "x", 1) == 1) said += ", wrote a file";
      ::close(fd);
      ::unlink(path.c_str());
    }
    return said;
  });
  std::string expected = "cpu 77, file size 0, core 0";
  if (kAddressSpaceLimited) {
    expected += ", address space " + std::to_string(std::uint64_t{1} << 32);
  }
  EXPECT_EQ(answer, expected);
}

// Under the filter a file can be read but not written, made, removed or
// renamed, and no program started, process made or socket opened; each
// refused call fails with EPERM. Where the kernel refuses filters the
// test has nothing to check.
TEST(HelperSandbox, TheFilterRefusesWritesProgramsAndProcesses) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vandrile-sandbox-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "kept") << "kept"; }
  static std::string base;
  base = folder.string();
  const std::string answer = inChild([]() -> std::string {
    if (OsStatus filtered = forbidWritesAndNewPrograms(); !filtered) {
      return "no filter: " + filtered.errorText();
    }
    std::string said;
    auto refused = [&said](const char* what, int result) {
      said += std::string(what) + (result == -1 && errno == EPERM ? " refused; " : " allowed; ");
    };
    const std::string kept = base + "/kept";
    const std::string made = base + "/made";
    const int readable = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    said += readable >= 0 ? "read allowed; " : "read refused; ";
    if (readable >= 0) ::close(readable);
    refused("write", ::open(kept.c_str(), O_WRONLY | O_CLOEXEC));
    refused("create", ::open(made.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    refused("remove", ::unlink(kept.c_str()));
    refused("rename", ::rename(kept.c_str(), made.c_str()));
    refused("socket", ::socket(AF_UNIX, SOCK_STREAM, 0));
    char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
    refused("exec", ::execve("/bin/true", arguments, nullptr));
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    refused("fork", child);
    return said;
  });
  if (answer.rfind("no filter", 0) == 0) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << answer;
  }
  EXPECT_EQ(answer,
            "read allowed; write refused; create refused; remove refused; rename refused; "
            "socket refused; exec refused; fork refused; ");
  EXPECT_TRUE(std::filesystem::exists(folder / "kept"));
  EXPECT_FALSE(std::filesystem::exists(folder / "made"));
  std::filesystem::remove_all(folder);
}

}  // namespace
