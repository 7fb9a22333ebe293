#include "themath/Tolerance.h"

namespace themath_detail {
// Constant-initialised, so they hold their values before any code runs (on
// every thread, for the point tolerance).
constinit double vectorTolerance = 1e-8;
constinit thread_local double pointTolerance = 1e-8;
}  // namespace themath_detail
