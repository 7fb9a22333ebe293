#pragma once

namespace themath {

// Plain component tuples of the rendering code; built x, then y, then z.
template <class T>
struct Scalar2 {
  T x{}, y{};
};

template <class T>
struct Scalar3 {
  T x{}, y{}, z{};
};

template <class T>
struct Scalar4 {
  T x{}, y{}, z{}, w{};
};

}  // namespace themath
