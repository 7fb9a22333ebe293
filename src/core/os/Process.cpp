#include "core/os/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "core/os/detail/Interrupted.h"

extern char** environ;

OsStatus startDetachedProcess(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return OsStatus::failure(EINVAL);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) return OsStatus::failure(error);
  std::thread([pid] {
    int status;
    retryInterrupted([&] { return ::waitpid(pid, &status, 0); });
  }).detach();
  return {};
}
