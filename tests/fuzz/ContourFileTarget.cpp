// Reads the input as a tagged contour file into a contour stack. Every answer
// of the reader is expected (the stack keeps what was read before a failure);
// an exception that escapes or a sanitizer report is a finding. The layers
// have no surface generator here, so the stack is then only evaluated for the
// answer, and cloned, which walks everything the reader added.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "values/ReaderContour3D.h"
#include "values/ValueContour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ValueContour3D stack;
  ReaderContour3D reader;
  const int answer = reader.read(in, stack);
  if (answer < 0 || answer > ReaderContour3D::kDuplicatePoint ||
      (answer == 0) != reader.message().empty())
    __builtin_trap();
  double out = 0.0;
  stack.getValue(1.0, 2.0, 3.0, out);
  std::unique_ptr<Value> clone(stack.cloneValue());
  return 0;
}
