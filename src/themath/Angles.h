/*
 * Holds pi and two pi as compile-time doubles for radian angles.
 */
#pragma once

namespace themath {
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
}  // namespace themath
