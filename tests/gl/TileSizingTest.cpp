/*
 * Checks how a length or an area is cut into tiles. A generator proposes a size for what remains,
 * and tile1D turns the proposals into tiles within a minimum and maximum, with an optional overlap
 * between neighbours. The 2D functions apply such a plan to each axis and list the tiles row by
 * row. The tests also fix the results for lengths and limits of zero, where a plan must still end.
 */
#include "gl/TileSizing.h"

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace gl;

namespace {

// Reduces a plan to its tile sizes in order, so that a case can state them as a plain list.
std::vector<std::uint32_t> sizesOf(const Tiling1D& tiling) {
  std::vector<std::uint32_t> sizes;
  for (const Tile1D& tile : tiling.tiles) sizes.push_back(tile.size);
  return sizes;
}

struct Case1D {
  std::string name;
  bool powerOfTwo;
  // Used only when powerOfTwo is false; the power-of-two rows leave it 0.
  std::uint32_t fixedSize;
  std::uint32_t length;
  std::uint32_t minSize;
  std::uint32_t maxSize;
  std::uint8_t overlap;
  std::vector<std::uint32_t> sizes;
  // The length the tiles cover, which can exceed the real one: length 3 with a minimum of 5 gives
  // one tile of 5 and a padded length of 5.
  std::uint32_t paddedLength;
};

TEST(TileSizing, OneDimensionalPlans) {
  // Powers of two over 1000 take the largest that fits each time: 512 leaves 488, 256 leaves 232,
  // 128 leaves 104, 64 leaves 40, 32 leaves 8. Two equal sizes at the end become one tile if their
  // sum is within the maximum, so 2 and 2 become 4 under a maximum of 8 but stay apart under 2. A
  // tile no longer than the overlap would not move the next start forward, hence the empty plan in
  // the last row.
  const std::vector<Case1D> cases = {
      {"fixed 256 over 1000", false, 256, 1000, 1, 256, 0, {256, 256, 256, 232}, 1000},
      {"powers of two over 1000", true, 0, 1000, 1, 1024, 0, {512, 256, 128, 64, 32, 8}, 1000},
      {"powers of two over 7: remainder tile", true, 0, 7, 1, 1024, 0, {4, 2, 1}, 7},
      {"powers of two over 3000, max 1024",
       true,
       0,
       3000,
       1,
       1024,
       0,
       {1024, 1024, 512, 256, 128, 32, 16, 8},
       3000},
      {"length within minSize: one tile of minSize", false, 100, 3, 5, 10, 0, {5}, 5},
      {"zero length: no tile", true, 0, 0, 1, 1024, 0, {}, 0},
      {"overlap and length 1: no tile, padded 1", false, 4, 1, 1, 8, 1, {}, 1},
      {"equal last sizes merge within max", false, 2, 4, 1, 8, 0, {4}, 4},
      {"equal last sizes stay apart beyond max", false, 2, 4, 1, 2, 0, {2, 2}, 4},
      {"min above max is swapped", false, 256, 1000, 256, 1, 0, {256, 256, 256, 232}, 1000},
      // Faults that hung or made one tile per element:
      {"fixed size 0: no tile", false, 0, 10, 1, 8, 0, {}, 0},
      {"min and max 0: default limit",
       true,
       0,
       3000,
       0,
       0,
       0,
       {1024, 1024, 512, 256, 128, 32, 16, 8},
       3000},
      {"max 0 with min 1: default limit, not one per element",
       false,
       3000,
       3000,
       1,
       0,
       0,
       {1024, 1024, 952},
       3000},
      {"overlap not below the tile: no tile", true, 0, 10, 0, 1024, 1, {}, 0},
  };
  // One generator serves every row, so state left over from one plan would show up in the next.
  PO2SizeGenerator po2;
  for (const Case1D& c : cases) {
    SCOPED_TRACE(c.name);
    FixedSizeGenerator fixed(c.fixedSize);
    // The cast gives both branches the common base type; the two generator classes could not
    // otherwise meet in one conditional expression.
    Tile1DSizeGenerator& generator = c.powerOfTwo ? static_cast<Tile1DSizeGenerator&>(po2) : fixed;
    const auto tiling = tile1D(c.length, c.minSize, c.maxSize, generator, c.overlap);
    EXPECT_EQ(sizesOf(*tiling), c.sizes);
    EXPECT_EQ(tiling->paddedLength, c.paddedLength);
    EXPECT_EQ(tiling->length, c.length);
  }
}

TEST(TileSizing, TilesCoverTheLengthInOrder) {
  // The temporary generator is destroyed at the end of this statement, so the plan read below must
  // already hold its sizes.
  const auto tiling = tile1D(1000, 1, 1024, *std::make_unique<PO2SizeGenerator>(), 0);
  // Without overlap, each start is the sum of the sizes before it: 512, then 512 + 256 = 768, and
  // so on up to 992, where the last tile of 8 ends at 1000.
  const std::vector<std::uint32_t> starts = {0, 512, 768, 896, 960, 992};
  ASSERT_EQ(tiling->tiles.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(tiling->tiles[i].start, starts[i]);
    EXPECT_EQ(tiling->tiles[i].used, tiling->tiles[i].size);
  }

  FixedSizeGenerator fixed(256);
  const auto last = tile1D(1000, 1, 256, fixed, 0);
  EXPECT_EQ(last->tiles.back().used, 232u);

  const auto small = tile1D(3, 5, 10, fixed, 0);
  ASSERT_EQ(small->tiles.size(), 1u);
  // The tile is 5 long because of the minimum, but only 3 of it carry data; used leaves out the
  // padding.
  EXPECT_EQ(small->tiles[0].used, 3u);
}

// With overlap 0 the padded length is the sum of the sizes and covers the
// length; with an overlap, neighbours share exactly `overlap` elements and
// the last tile ends at the length.
TEST(TileSizing, PaddingAndOverlapInvariants) {
  PO2SizeGenerator po2;
  FixedSizeGenerator fixed(100);
  for (Tile1DSizeGenerator* generator :
       {static_cast<Tile1DSizeGenerator*>(&po2), static_cast<Tile1DSizeGenerator*>(&fixed)}) {
    // The lengths sit at and next to the fixed size of 100, at the smallest values, and past the
    // maximum tile of 512.
    for (std::uint32_t length : {1u, 2u, 3u, 99u, 100u, 101u, 255u, 1000u, 4097u}) {
      SCOPED_TRACE(length);
      const auto plain = tile1D(length, 1, 512, *generator, 0);
      const std::uint32_t sum = std::accumulate(
          plain->tiles.begin(), plain->tiles.end(), 0u,
          [](std::uint32_t total, const Tile1D& tile) { return total + tile.size; });
      EXPECT_EQ(plain->paddedLength, sum);
      EXPECT_GE(plain->paddedLength, length);

      const auto overlapped = tile1D(length, 4, 512, *generator, 2);
      // Starting at the second tile skips plans that have no neighbours to compare.
      for (std::size_t i = 1; i < overlapped->tiles.size(); ++i) {
        const Tile1D& before = overlapped->tiles[i - 1];
        // With an overlap of 2, a first tile of 100 at 0 puts the next one at 98, so elements 98
        // and 99 belong to both.
        EXPECT_EQ(overlapped->tiles[i].start, before.start + before.size - 2);
      }
      // back() on an empty list is undefined, and an overlap can leave a short length without
      // tiles.
      if (!overlapped->tiles.empty()) {
        const Tile1D& back = overlapped->tiles.back();
        EXPECT_EQ(back.start + back.used, length);
      }
    }
  }
}

// The generator rounds down to the largest power that fits, so 15 gives 8, and the full 32-bit
// range gives 0x80000000. The fixed one gives its size or the remainder, whichever is smaller.
TEST(TileSizing, PowerOfTwoGenerator) {
  PO2SizeGenerator po2;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {1, 1}, {8, 8}, {9, 8}, {15, 8}, {4095, 2048}, {4096, 4096}, {0xFFFFFFFF, 0x80000000}};
  for (const auto& [remaining, size] : cases) EXPECT_EQ(po2.next(remaining), size) << remaining;
  FixedSizeGenerator fixed(256);
  EXPECT_EQ(fixed.next(1000), 256u);
  EXPECT_EQ(fixed.next(17), 17u);
}

TEST(TileSizing, TwoDimensionalPlanIsRowByRow) {
  const auto plan = tile2DFixed({300, 150}, {1, 1}, {100, 100}, {100, 100}, 0);
  ASSERT_EQ(plan->tiles.size(), 6u);
  EXPECT_EQ(plan->paddedWidth, 300u);
  EXPECT_EQ(plan->paddedHeight, 150u);
  EXPECT_EQ(plan->width, 300u);
  EXPECT_EQ(plan->height, 150u);
  // Three columns of 100 fill the first row, so index 3 starts the second one, at x 0 and y 100.
  const Tile2D& fourth = plan->tiles[3];  // first of the second row
  EXPECT_EQ(fourth.x0, 0u);
  EXPECT_EQ(fourth.y0, 100u);
  EXPECT_EQ(fourth.usedWidth, 100u);
  EXPECT_EQ(fourth.usedHeight, 50u);
  EXPECT_EQ(fourth.width, 100u);
  EXPECT_EQ(fourth.height, 50u);
  // The end coordinates are inclusive: 0 + 100 - 1 = 99 and 100 + 50 - 1 = 149.
  EXPECT_EQ(fourth.x1, 99u);
  EXPECT_EQ(fourth.y1, 149u);
  // The inverses are 1 / 100 and 1 / 50, taken from this tile's own size and not from the whole
  // plan's.
  EXPECT_DOUBLE_EQ(fourth.invWidth, 0.01);
  EXPECT_DOUBLE_EQ(fourth.invHeight, 0.02);
  const Tile2D& third = plan->tiles[2];
  EXPECT_EQ(third.x0, 200u);
  EXPECT_EQ(third.y0, 0u);
}

TEST(TileSizing, TwoDimensionalForms) {
  // Whole: one tile per axis unless maxSize cuts it.
  const auto whole = tile2DWhole({300, 200}, {1, 1}, {1024, 1024}, 0);
  ASSERT_EQ(whole->tiles.size(), 1u);
  EXPECT_EQ(whole->tiles[0].width, 300u);
  EXPECT_EQ(whole->tiles[0].height, 200u);
  // Only the width exceeds 256: it is cut into 256 and 44, while the height of 200 stays in one
  // piece.
  const auto cut = tile2DWhole({300, 200}, {1, 1}, {256, 256}, 0);
  ASSERT_EQ(cut->tiles.size(), 2u);
  EXPECT_EQ(cut->tiles[1].width, 44u);

  const auto po2 = tile2DPowerOfTwo({7, 1000}, {1, 1}, {1024, 1024}, 0);
  // The width 7 splits into 4, 2 and 1, the height 1000 into six powers; the last tile therefore
  // starts at x 4 + 2 = 6 and y 992.
  EXPECT_EQ(po2->tiles.size(), 3u * 6u);
  EXPECT_EQ(po2->paddedWidth, 7u);
  EXPECT_EQ(po2->tiles.back().x0, 6u);
  EXPECT_EQ(po2->tiles.back().y0, 992u);

  // A driver record that could not be read has a maximum texture size of 0:
  // the default limit applies instead of one tile per pixel.
  const auto unknownLimit = tile2DWhole({3000, 10}, {1, 1}, {0, 0}, 0);
  // The default limit of 1024 cuts 3000 into 1024, 1024 and 952, and the height of 10 needs one
  // row.
  EXPECT_EQ(unknownLimit->tiles.size(), 3u);
  // One axis of zero length empties the whole plan, even though the other axis has 10 elements to
  // cover.
  const auto empty = tile2DWhole({0, 10}, {1, 1}, {1024, 1024}, 0);
  EXPECT_TRUE(empty->tiles.empty());
}

}  // namespace
