#include "core/util/Bits.h"

#include <gtest/gtest.h>

namespace {

TEST(Bits, CountTrailingZeros) {
  EXPECT_EQ(countTrailingZeros(0), 64);
  EXPECT_EQ(countTrailingZeros(1), 0);
  EXPECT_EQ(countTrailingZeros(0x8000000000000000ull), 63);
  EXPECT_EQ(countTrailingZeros(0b101000), 3);
  // The first clear bit of a word is found through its complement.
  EXPECT_EQ(countTrailingZeros(~std::uint64_t(0b0111)), 3);
}

}  // namespace
