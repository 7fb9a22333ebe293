/*
 * Runs a table of shader stage lists and block counts through the uniform and storage block checks
 * and compares each exception's text with the expected one, an empty text meaning the check
 * passed.
 */
#include "shading/BlockLimits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace block_limit_cases {

using shading::BlockLimits;

// The text a check throws, or "" when it passes.
template <class Check>
std::string thrown(Check check) {
  try {
    check();
  } catch (const std::runtime_error& e) {
    // Another exception type is not caught here and fails the test itself.
    return e.what();
  }
  return "";
}

TEST(BlockLimits, TableOfPrograms) {
  const BlockLimits limits{true, 12, 8, 14, 2, 0};
  const std::vector<int32_t> vf = {BlockLimits::kVertex, BlockLimits::kFragment};
  struct Case {
    std::vector<int32_t> stages;
    int32_t count;
    BlockLimits limits;
    bool storage;
    std::string want;
  };
  // Count 13 exceeds both the 2 and the 12 reported as available, and the total message is
  // expected, so the total must be checked first; count 3 passes the total and fails on the 2.
  const Case cases[] = {
      {vf, 0, BlockLimits{}, false, ""},
      {vf, 2, limits, false, ""},
      {vf, 3, limits, false, "Not enough uniform blocks: Required=3, Available=2"},
      {vf, 13, limits, false, "Not enough total uniform blocks: Required=13, Available=12"},
      {vf, 1, BlockLimits{}, true, "shader storage blocks not supported"},
      {{BlockLimits::kGeometry},
       1,
       limits,
       true,
       "Not enough shader storage blocks: Required=1, Available=0"},
      {{BlockLimits::kCompute, 7},
       8,
       limits,
       false,
       "Not enough uniform blocks: Required=8, Available=0"},
  };
  for (const Case& c : cases) {
    const std::string got = thrown([&] {
      if (c.storage) {
        shading::checkStorageBlockLimits(c.stages, c.count, c.limits);
      } else {
        shading::checkUniformBlockLimits(c.stages, c.count, c.limits);
      }
    });
    // Count 1 occurs in two rows; their expected texts tell them apart.
    EXPECT_EQ(got, c.want) << "count " << c.count;
  }
}

}  // namespace block_limit_cases
