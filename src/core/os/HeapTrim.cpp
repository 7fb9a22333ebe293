/*
 * Has glibc return its free heap pages, holding back no spare.
 */
#include "core/os/HeapTrim.h"

#include <malloc.h>

void trimCHeap() noexcept {
  malloc_trim(0);
}
