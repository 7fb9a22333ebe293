#include "core/os/RecursiveMonitor.h"

#include <pthread.h>

void RecursiveMonitor::wait() {
  ::pthread_cond_wait(condition_.native_handle(), mutex_.native_handle());
}
