/*
 * Copies the uniform and storage block limits from the GL info into one common form, and checks a
 * block count against them. Both public checks share one routine, which tests support first, then
 * the combined total, then each stage, and throws a runtime_error with a translated message at the
 * first failure.
 */
#include "shading/BlockLimits.h"

#include "core/text/StringConv.h"
#include "core/text/StringMap.h"
#include "gl/GLInfo.h"

#include <stdexcept>
#include <string>

namespace shading {

namespace {

[[noreturn]] void fail(const std::wstring& message) {
  throw std::runtime_error(toNarrowString(message, kEncodingUtf8));
}

void check(const wchar_t* kind, const std::vector<int32_t>& stages, int32_t count,
           const BlockLimits& limits) {
  // A program without such blocks passes even where they are unsupported.
  if (count == 0) return;
  const wchar_t* word = translate(kind);
  if (!limits.supported) fail(formatWideString(translate(L"%ls not supported"), word));
  if (limits.total < count) {
    fail(formatWideString(translate(L"Not enough total %ls: Required=%d, Available=%d"), word,
                          count, limits.total));
  }
  for (int32_t stage : stages) {
    // A stage not listed below keeps the limit 0, so a positive count fails for it.
    int32_t limit = 0;
    switch (stage) {
      case BlockLimits::kFragment:
        limit = limits.fragment;
        break;
      case BlockLimits::kVertex:
        limit = limits.vertex;
        break;
      case BlockLimits::kGeometry:
        limit = limits.geometry;
        break;
      case BlockLimits::kCompute:
        limit = limits.compute;
        break;
      default:
        break;
    }
    // The full count is held against each stage by itself, not summed: 10 blocks with limits of 12
    // for vertex and 8 for fragment fail at the fragment stage, even if the total is 60.
    if (limit < count) {
      fail(formatWideString(translate(L"Not enough %ls: Required=%d, Available=%d"), word, count,
                            limit));
    }
  }
}

}  // namespace

BlockLimits uniformBlockLimits(const gl::GLInfo& info, bool supported) {
  // The values are positional: combined total, compute, vertex, fragment, geometry. Swapping two
  // would compile and check the wrong stage.
  return {supported,
          info.maxCombinedUniformBlocks,
          info.maxComputeUniformBlocks,
          info.maxVertexUniformBlocks,
          info.maxFragmentUniformBlocks,
          info.maxGeometryUniformBlocks};
}

BlockLimits storageBlockLimits(const gl::GLInfo& info, bool supported) {
  return {supported,
          info.maxCombinedShaderStorageBlocks,
          info.maxComputeShaderStorageBlocks,
          info.maxVertexShaderStorageBlocks,
          info.maxFragmentShaderStorageBlocks,
          info.maxGeometryShaderStorageBlocks};
}

void checkUniformBlockLimits(const std::vector<int32_t>& stages, int32_t count,
                             const BlockLimits& limits) {
  check(L"uniform blocks", stages, count, limits);
}

void checkStorageBlockLimits(const std::vector<int32_t>& stages, int32_t count,
                             const BlockLimits& limits) {
  check(L"shader storage blocks", stages, count, limits);
}

}  // namespace shading
