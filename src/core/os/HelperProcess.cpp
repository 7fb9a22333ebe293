/*
 * Starts a helper program joined to this process by a socket pair, passes packets and descriptors
 * over that socket, and maps memfd memory whose descriptor can be sent along it. A started helper
 * is held by its pid and this side's channel. Both ways of ending it, kill() and endAndDescribe(),
 * close the channel first, so that a helper reading it sees the end, and then reap the process.
 * Moves empty their source, whose destructor then has nothing to end or unmap.
 */
#include "core/os/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/os/detail/Interrupted.h"

// Bytes and descriptor go as one packet. The kernel sends a duplicate of fd, so the caller keeps
// its own and may close it once this returns. Data must not be empty: receive() takes a packet of
// no bytes for a closed socket.
OsStatus MessageChannel::send(const void* data, std::size_t size, int fd) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  }
  // MSG_NOSIGNAL: a helper that died must not raise SIGPIPE in the VM.
  const ssize_t sent =
      retryInterrupted([&] { return ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL); });
  if (sent < 0) return OsStatus::failure(errno);
  if (static_cast<std::size_t>(sent) != size) return OsStatus::failure(EMSGSIZE);
  return {};
}

MessageChannel::Received MessageChannel::receive(void* data, std::size_t capacity,
                                                 std::size_t& size, FileDescriptor* fd,
                                                 std::chrono::steady_clock::time_point deadline) {
  using std::chrono::steady_clock;
  for (;;) {
    // Rounded up, so that 0.4 ms left waits 1 ms and does not count as over. A deadline already
    // past gives timedOut without a look at the socket.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return Received::timedOut;
    pollfd wait{socket_.get(), POLLIN, 0};
    // The cap keeps the wait within poll's int; with 150 s left, the rounds wait at most 60, 60
    // and 30 s.
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready < 0 && errno != EINTR) return Received::failed;
    // A closed peer also wakes poll; recvmsg then gives 0 bytes, which is reported as closed.
    if (ready > 0) break;
  }
  iovec part{data, capacity};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t got =
      retryInterrupted([&] { return ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC); });
  if (got < 0) return Received::failed;
  // Every descriptor that came is owned here, wanted or not.
  FileDescriptor carried;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // On 64-bit Linux, two descriptors give a cmsg_len of 24 and CMSG_LEN(0) is 16: 8 / 4 = 2.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (!carried) {
        carried.reset(received);
      } else {
        FileDescriptor extra(received);
      }
    }
  }
  if (got == 0) return Received::closed;
  // Checked only after the loop has taken ownership, so that a packet refused here does not leak
  // its descriptors.
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return Received::failed;
  size = static_cast<std::size_t>(got);
  if (fd != nullptr) *fd = std::move(carried);
  return Received::message;
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), channel_(std::move(other.channel_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    channel_ = std::move(other.channel_);
  }
  return *this;
}

HelperProcess::~HelperProcess() {
  kill();
}

namespace {

// The spawn's attributes and descriptor actions, released however the
// spawn ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The pointers lead into the strings themselves, so texts must outlive them and stay unchanged.
// posix_spawn needs the closing null: two texts give three pointers.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

OsResult<HelperProcess> HelperProcess::start(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return OsStatus::failure(errno);
  }
  FileDescriptor mine(ends[0]);
  // Closes when start returns. Were it kept open here, the helper's death would never show as a
  // closed socket in receive().
  FileDescriptor theirs(ends[1]);
  SpawnSetup setup;
  // These calls return their error number instead of setting errno; the first failure skips the
  // steps after it. The child performs the actions in the order added, so the channel must reach
  // its number before closefrom shuts everything above it.
  int error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (error == 0) {
    error = posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // dup2 onto the helper's number clears close-on-exec there (glibc does so
  // also where the numbers are equal).
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), kHelperChannelFd);
  }
  // Descriptors this process opened without close-on-exec (the VM's, other
  // libraries') stay here.
  if (error == 0) {
    error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, kHelperChannelFd + 1);
  }
  // A new program inherits the caller's blocked and ignored signals, so both are reset; the two
  // sets take effect only through the flags set below.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  if (error == 0) {
    error =
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error != 0) return OsStatus::failure(error);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = environment;
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envpPointers = pointersTo(envp);
  pid_t pid = -1;
  error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                        argvPointers.data(), envpPointers.data());
  if (error != 0) return OsStatus::failure(error);
  HelperProcess process;
  process.pid_ = pid;
  process.channel_ = MessageChannel(std::move(mine));
  return process;
}

void HelperProcess::kill() {
  channel_ = MessageChannel();
  // Also keeps a pid of -1 from kill(2), which would signal every process that this one may
  // signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Blocks until the helper is gone. The pid is dropped afterwards, since the system may then give
  // its number to another process.
  retryInterrupted([&] { return ::waitpid(pid_, &status, 0); });
  pid_ = -1;
}

std::string HelperProcess::endAndDescribe(std::chrono::milliseconds grace) {
  channel_ = MessageChannel();
  if (pid_ <= 0) return "was not running";
  const auto until = std::chrono::steady_clock::now() + grace;
  int status = 0;
  pid_t ended = 0;
  for (;;) {
    ended = retryInterrupted([&] { return ::waitpid(pid_, &status, WNOHANG); });
    // waitpid comes before the clock, so a grace of 0 still finds a helper that has already ended.
    // A result of 0 means still running, -1 that the wait failed.
    if (ended != 0 || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    kill();
    return "was killed";
  }
  // Dropped without a signal: once the helper is reaped, its number may belong to another process.
  pid_ = -1;
  if (ended < 0) return "ended (its status is unknown)";
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    return "ended on signal " + std::to_string(signal) + " (" + (name != nullptr ? name : "?") +
           ")";
  }
  return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    // The old mapping is released by its mapped length, which is 1 where size_ is 0.
    if (data_ != nullptr) ::munmap(data_, mapped_);
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) ::munmap(data_, mapped_);
}

OsResult<SharedMemory> SharedMemory::create(std::size_t size, Pages pages) {
  FileDescriptor fd(::memfd_create("vandrile-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return OsStatus::failure(errno);
  // mmap refuses a length of 0, so empty memory maps one byte while size() still says 0. map()
  // follows the same rule, and the two must agree.
  const std::size_t length = size == 0 ? 1 : size;
  // Must come before the seals, since F_SEAL_GROW would refuse it.
  if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) return OsStatus::failure(errno);
  // Whoever else gets the descriptor cannot shrink the memory under this
  // process's mapping (a read past the file's end would be SIGBUS here).
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    return OsStatus::failure(errno);
  }
  return map(std::move(fd), size, true, pages);
}

OsResult<SharedMemory> SharedMemory::map(FileDescriptor fd, std::size_t size, bool writable,
                                         Pages pages) {
  const std::size_t length = size == 0 ? 1 : size;
  const int flags = MAP_SHARED | (pages == Pages::atOnce ? MAP_POPULATE : 0);
  void* data =
      ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, flags, fd.get(), 0);
  if (data == MAP_FAILED) return OsStatus::failure(errno);
  SharedMemory memory;
  memory.fd_ = std::move(fd);
  memory.data_ = static_cast<std::uint8_t*>(data);
  memory.size_ = size;
  memory.mapped_ = length;
  return memory;
}
