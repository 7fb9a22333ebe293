// Preloaded into dropwick by the tools tests: the user-id query fails the way
// a failing system call does, with EIO.
#include <cerrno>

#include <sys/types.h>

extern "C" int getresuid(uid_t*, uid_t*, uid_t*) {
  errno = EIO;
  return -1;
}
