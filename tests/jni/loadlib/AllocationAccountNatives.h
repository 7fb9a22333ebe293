#pragma once

// Natives of the Java test class vandrile.core.NativeAllocations: the bytes the sanitizer's
// allocator holds for what the calling thread allocated, for the call-sequence test's leak account.

#include "jni/NativeTable.h"

namespace load_test_support {

jnitable::JavaClassNatives allocationAccountNatives();

}  // namespace load_test_support
