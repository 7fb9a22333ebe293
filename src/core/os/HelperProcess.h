#pragma once

// A helper program of our own that does work we do not trust to run in this
// process (decoding pictures from users' files): started with posix_spawn
// (never fork, which would copy a Java VM's threads' state), talking over one
// socket of message packets that can carry a file descriptor, and killed by
// its parent when it overruns. Memory shared with it is a memfd, so that
// large results cross without a copy. The helper's own side is
// HelperSandbox.h.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/os/FileDescriptor.h"
#include "core/os/OsResult.h"

// The descriptor on which a helper finds its end of the socket.
inline constexpr int kHelperChannelFd = 3;

// One end of a socket of message packets. Move-only.
class MessageChannel {
 public:
  enum class Received { message, closed, timedOut, failed };

  MessageChannel() = default;
  explicit MessageChannel(FileDescriptor socket) : socket_(std::move(socket)) {}

  bool valid() const { return socket_.valid(); }
  // Sends one packet and, when fd is given, a copy of that descriptor.
  OsStatus send(const void* data, std::size_t size, int fd = -1);
  // Receives one packet of at most capacity bytes (a longer one fails) and
  // the descriptor it carries, if any, waiting no later than deadline.
  Received receive(void* data, std::size_t capacity, std::size_t& size, FileDescriptor* fd,
                   std::chrono::steady_clock::time_point deadline);

 private:
  FileDescriptor socket_;
};

// A started helper program; killed and reaped when its owner lets it go.
// Move-only.
class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();

  // Starts program (a path) with arguments (argv[1..]) and exactly the
  // environment given ("NAME=value"). The helper gets /dev/null as standard
  // input and output, this process's standard error (for its sanitizers'
  // reports), its end of the channel as kHelperChannelFd, and no other
  // descriptor; every signal at its default and none blocked.
  static OsResult<HelperProcess> start(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  MessageChannel& channel() { return channel_; }
  // Kills the helper at once and reaps it.
  void kill();
  // Waits up to grace for the helper to end by itself (it closed its end or
  // died), then kills it; says how it ended: "ended on signal 11
  // (Segmentation fault)", "ended with exit status 3", "was killed".
  std::string endAndDescribe(std::chrono::milliseconds grace);

 private:
  pid_t pid_ = -1;
  MessageChannel channel_;
};

// Memory in a memfd, mapped shared into this process. Move-only.
class SharedMemory {
 public:
  SharedMemory() = default;
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  // Whether the pages are made and mapped at once, in one call: for memory
  // that is about to be touched whole, where a fault per page costs far more.
  enum class Pages { onFirstTouch, atOnce };

  // New memory of size bytes (at least one page is made), zeroed, mapped
  // for reading and writing, sealed at its size; the descriptor stays open
  // for handing over.
  static OsResult<SharedMemory> create(std::size_t size, Pages pages = Pages::onFirstTouch);
  // Maps size bytes of the memory fd names (taken over and closed with the
  // mapping), writable or not.
  static OsResult<SharedMemory> map(FileDescriptor fd, std::size_t size, bool writable,
                                    Pages pages = Pages::onFirstTouch);

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  int fd() const { return fd_.get(); }
  // Closes the descriptor, keeping the mapping.
  void closeFd() { fd_.reset(); }

 private:
  FileDescriptor fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};
