/*
 * Lets a process give up rights for good: first through resource limits, then through a seccomp
 * filter that allows every system call its rules do not refuse. limitThisProcess must run before
 * forbidWritesAndNewPrograms, because the filter refuses setrlimit and a prlimit64 that sets a
 * limit. Each stops at the first step that fails and returns its error; limits already set stay in
 * force.
 */
#include "core/os/HelperSandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/resource.h>

#include <cerrno>
#include <initializer_list>
#include <memory>

#include "core/os/Sanitizers.h"

namespace {

// Lowers the soft and the hard limit together: with the soft one alone, the process could raise it
// again up to the hard one.
OsStatus setHardLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (::setrlimit(resource, &limit) != 0) return OsStatus::failure(errno);
  return {};
}

struct FilterDeleter {
  void operator()(void* filter) const { seccomp_release(filter); }
};

}  // namespace

bool builtWithAddressSanitizer() {
  return kBuiltWithAddressSanitizer;
}

OsStatus limitThisProcess(const HelperLimits& limits) {
  // The sanitizers' shadow memory alone is terabytes of address space.
  if (limits.addressSpace != 0 && !kBuiltWithAddressSanitizer && !kBuiltWithThreadSanitizer) {
    if (OsStatus s = setHardLimit(RLIMIT_AS, limits.addressSpace); !s) return s;
  }
  if (limits.cpuSeconds != 0) {
    if (OsStatus s = setHardLimit(RLIMIT_CPU, limits.cpuSeconds); !s) return s;
  }
  // A write that would lengthen a file now fails, but storing into shared memory already mapped at
  // its full size still works.
  if (OsStatus s = setHardLimit(RLIMIT_FSIZE, 0); !s) return s;
  return setHardLimit(RLIMIT_CORE, 0);
}

OsStatus forbidWritesAndNewPrograms() {
  // The library's handle is a void pointer, hence the deleter. Releasing it frees only the
  // description; a filter already loaded stays in force.
  std::unique_ptr<void, FilterDeleter> filter(seccomp_init(SCMP_ACT_ALLOW));
  if (!filter) return OsStatus::failure(ENOMEM);
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  int error = 0;
  // Does nothing after the first failure, so that error keeps its cause. The final 0 is the number
  // of argument tests: the call is refused whatever its arguments.
  auto rule = [&](int call) {
    if (error == 0) error = seccomp_rule_add(filter.get(), refuse, call, 0);
  };
  // openat2 is refused outright because its flags lie behind a pointer, which a filter cannot
  // follow; open and openat are judged by their flags further down.
  for (int call : {SCMP_SYS(creat),
                   SCMP_SYS(openat2),
                   SCMP_SYS(truncate),
                   SCMP_SYS(ftruncate),
                   SCMP_SYS(fallocate),
                   SCMP_SYS(unlink),
                   SCMP_SYS(unlinkat),
                   SCMP_SYS(rename),
                   SCMP_SYS(renameat),
                   SCMP_SYS(renameat2),
                   SCMP_SYS(mkdir),
                   SCMP_SYS(mkdirat),
                   SCMP_SYS(rmdir),
                   SCMP_SYS(link),
                   SCMP_SYS(linkat),
                   SCMP_SYS(symlink),
                   SCMP_SYS(symlinkat),
                   SCMP_SYS(mknod),
                   SCMP_SYS(mknodat),
                   SCMP_SYS(chmod),
                   SCMP_SYS(fchmod),
                   SCMP_SYS(fchmodat),
                   SCMP_SYS(chown),
                   SCMP_SYS(fchown),
                   SCMP_SYS(lchown),
                   SCMP_SYS(fchownat),
                   SCMP_SYS(utime),
                   SCMP_SYS(utimes),
                   SCMP_SYS(utimensat),
                   SCMP_SYS(futimesat),
                   SCMP_SYS(memfd_create),
                   SCMP_SYS(socket),
                   SCMP_SYS(socketpair),
                   SCMP_SYS(connect),
                   SCMP_SYS(bind),
                   SCMP_SYS(listen),
                   SCMP_SYS(accept),
                   SCMP_SYS(accept4),
                   SCMP_SYS(execve),
                   SCMP_SYS(execveat),
                   SCMP_SYS(fork),
                   SCMP_SYS(vfork),
                   SCMP_SYS(setrlimit),
                   SCMP_SYS(ptrace),
                   SCMP_SYS(process_vm_readv),
                   SCMP_SYS(process_vm_writev),
                   SCMP_SYS(mount),
                   SCMP_SYS(umount2),
                   SCMP_SYS(pivot_root),
                   SCMP_SYS(chroot),
                   SCMP_SYS(setns),
                   SCMP_SYS(unshare),
                   SCMP_SYS(init_module),
                   SCMP_SYS(finit_module),
                   SCMP_SYS(delete_module),
                   SCMP_SYS(kexec_load),
                   SCMP_SYS(reboot),
                   SCMP_SYS(bpf),
                   SCMP_SYS(perf_event_open),
                   SCMP_SYS(keyctl),
                   SCMP_SYS(add_key),
                   SCMP_SYS(request_key),
                   SCMP_SYS(userfaultfd),
                   SCMP_SYS(iopl),
                   SCMP_SYS(ioperm)}) {
    rule(call);
  }
  // clone3 passes its flags in memory the filter cannot read: refused as
  // unknown, so that the C library falls back to clone, whose flags it can.
  if (error == 0) {
    error = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
  }
  if (error == 0) {
    // Flags without CLONE_THREAD ask for a new process: masked they give 0, and the call is
    // refused. A new thread has the bit set and passes.
    error = seccomp_rule_add(filter.get(), refuse, SCMP_SYS(clone), 1,
                             SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
  }
  // Raising a limit again; reading one stays allowed.
  if (error == 0) {
    // The third argument points to the new limit; it is null for a mere read.
    error = seccomp_rule_add(filter.get(), refuse, SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_NE, 0));
  }
  // Opening for anything but reading, one rule for each flag that asks for
  // more.
  for (unsigned flag : {unsigned{O_WRONLY}, unsigned{O_RDWR}, unsigned{O_CREAT}, unsigned{O_TRUNC},
                        unsigned{O_APPEND}, unsigned{__O_TMPFILE}}) {
    // The flags are open's second argument and openat's third. O_RDONLY is 0 and matches no rule;
    // O_WRONLY | O_CREAT matches two, and one is enough.
    if (error == 0) {
      error = seccomp_rule_add(filter.get(), refuse, SCMP_SYS(open), 1,
                               SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    if (error == 0) {
      error = seccomp_rule_add(filter.get(), refuse, SCMP_SYS(openat), 1,
                               SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
    }
  }
  // Nothing is in force before this call. It covers the calling thread and threads made from it
  // later, so it belongs before other threads start.
  if (error == 0) error = seccomp_load(filter.get());
  // libseccomp returns errno values negated.
  if (error != 0) return OsStatus::failure(-error);
  return {};
}
