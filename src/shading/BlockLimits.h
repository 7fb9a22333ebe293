#pragma once

// The checks a shader program's link runs on the uniform and storage blocks
// it declares: the kind of block must be supported, and the count must fit
// the combined limit and the limit of every stage the program has.

#include <cstdint>
#include <vector>

namespace gl {
struct GLInfo;
}  // namespace gl

namespace shading {

struct BlockLimits {
  // The stage codes of shader objects.
  static constexpr int32_t kFragment = 0;
  static constexpr int32_t kVertex = 1;
  static constexpr int32_t kGeometry = 2;
  static constexpr int32_t kCompute = 5;

  bool supported = false;
  int32_t total = 0;
  int32_t compute = 0;
  int32_t vertex = 0;
  int32_t fragment = 0;
  int32_t geometry = 0;
};

// The limits of a context's GL information record; `supported` is the
// extension flag of the kind of block.
BlockLimits uniformBlockLimits(const gl::GLInfo& info, bool supported);
BlockLimits storageBlockLimits(const gl::GLInfo& info, bool supported);

// Nothing for a count of 0. Otherwise throws std::runtime_error with the
// translated text "<kind> not supported", "Not enough total <kind>:
// Required=<count>, Available=<total>" or, for the first of the program's
// stages whose limit is below the count (0 for a stage not listed above),
// "Not enough <kind>: Required=<count>, Available=<limit>".
void checkUniformBlockLimits(const std::vector<int32_t>& stages, int32_t count,
                             const BlockLimits& limits);
void checkStorageBlockLimits(const std::vector<int32_t>& stages, int32_t count,
                             const BlockLimits& limits);

}  // namespace shading
