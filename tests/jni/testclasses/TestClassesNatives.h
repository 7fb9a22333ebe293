#pragma once

// The native tables of the test-classes library's Java classes.

#include "jni/NativeTable.h"

jnitable::JavaClassNatives counterNatives();
jnitable::JavaClassNatives testClassesLibraryNatives();
