/*
 * Cuts a length, or a width and height, into tiles that may overlap and are capped at a maximum
 * size. A generator proposes each tile size from what is left; tile1D caps, pads, merges and
 * places the tiles, and tile2D crosses two such cuts into a grid, row by row. The functions after
 * it differ only in the generators they pass. An axis that cannot be cut leaves the plan without
 * tiles.
 */
#include "gl/TileSizing.h"

#include <algorithm>
#include <bit>

namespace gl {

std::uint32_t FixedSizeGenerator::next(std::uint32_t remaining) {
  return std::min(size, remaining);
}

std::uint32_t PO2SizeGenerator::next(std::uint32_t remaining) {
  // 100 gives 64, and the 36 then left gives 32.
  return std::bit_floor(remaining);
}

std::unique_ptr<Tiling1D> tile1D(std::uint32_t length, std::uint32_t minSize, std::uint32_t maxSize,
                                 Tile1DSizeGenerator& generator, std::uint8_t overlap) {
  auto tiling = std::make_unique<Tiling1D>();
  tiling->length = length;
  // Replaced before the bounds are sorted, or the zero would become the lower one.
  if (maxSize == 0) maxSize = kDefaultMaxTileSize;
  const std::uint32_t lo = std::min(minSize, maxSize);
  const std::uint32_t hi = std::max(minSize, maxSize);
  const std::uint32_t d = overlap;

  std::vector<std::uint32_t> sizes;
  std::uint32_t r = length;
  while (r > lo) {
    const std::uint32_t s = std::min(generator.next(r), hi);
    // A tile that does not get past the overlap leaves r where it was (or
    // makes it grow): the length cannot be cut this way.
    if (s <= d) return std::make_unique<Tiling1D>(Tiling1D{{}, 0, length});
    sizes.push_back(s);
    r = r - s + d;
  }

  // With an overlap of 1, a remainder of 1 is just the end of the last tile, already covered.
  if (r == 1 && d != 0) {
    tiling->paddedLength = length;
  } else {
    tiling->paddedLength = length - r;
    if (r != 0) {
      // The remainder gets a full tile of lo: without overlap, bounds 16 and 64 and powers of two
      // cut 60 into 32, 16 and 16 for the last 12, padded to 64.
      sizes.push_back(lo);
      tiling->paddedLength += lo;
    }
  }

  // Equal tiles at the end are joined while the result fits hi, so 32, 16, 16 become 32, 32 and
  // then 64.
  while (sizes.size() >= 2) {
    const std::uint32_t a = sizes[sizes.size() - 1];
    const std::uint32_t b = sizes[sizes.size() - 2];
    if (a != b || b - d + a > hi) break;
    sizes.pop_back();
    sizes.back() = b - d + a;
  }

  std::uint32_t start = 0;
  std::uint32_t rest = length;
  tiling->tiles.reserve(sizes.size());
  for (const std::uint32_t s : sizes) {
    tiling->tiles.push_back({s, std::min(s, rest), start});
    rest = rest + d - s;
    start = start + s - d;
  }
  return tiling;
}

std::unique_ptr<Tiling2D> tile2D(UPair length, UPair minSize, UPair maxSize,
                                 Tile1DSizeGenerator& xGenerator, Tile1DSizeGenerator& yGenerator,
                                 std::uint8_t overlap) {
  const std::unique_ptr<Tiling1D> x =
      tile1D(length.first, minSize.first, maxSize.first, xGenerator, overlap);
  const std::unique_ptr<Tiling1D> y =
      tile1D(length.second, minSize.second, maxSize.second, yGenerator, overlap);
  auto plan = std::make_unique<Tiling2D>();
  plan->tiles.reserve(x->tiles.size() * y->tiles.size());
  for (const Tile1D& ty : y->tiles) {
    for (const Tile1D& tx : x->tiles) {
      // The reciprocals take the full size, padding included; the end positions are inclusive and
      // count only the used part.
      plan->tiles.push_back({tx.used, ty.used, tx.size, ty.size, 1.0 / tx.size, 1.0 / ty.size,
                             tx.start, ty.start, tx.start + tx.used - 1, ty.start + ty.used - 1});
    }
  }
  plan->paddedWidth = x->paddedLength;
  plan->paddedHeight = y->paddedLength;
  plan->width = x->length;
  plan->height = y->length;
  return plan;
}

std::unique_ptr<Tiling2D> tile2DWhole(UPair length, UPair minSize, UPair maxSize,
                                      std::uint8_t overlap) {
  // Proposing the whole length gives one tile per axis unless the maximum cuts it.
  FixedSizeGenerator x(length.first);
  FixedSizeGenerator y(length.second);
  return tile2D(length, minSize, maxSize, x, y, overlap);
}

std::unique_ptr<Tiling2D> tile2DFixed(UPair length, UPair minSize, UPair maxSize, UPair tileSize,
                                      std::uint8_t overlap) {
  FixedSizeGenerator x(tileSize.first);
  FixedSizeGenerator y(tileSize.second);
  return tile2D(length, minSize, maxSize, x, y, overlap);
}

std::unique_ptr<Tiling2D> tile2DPowerOfTwo(UPair length, UPair minSize, UPair maxSize,
                                           std::uint8_t overlap) {
  PO2SizeGenerator x;
  PO2SizeGenerator y;
  return tile2D(length, minSize, maxSize, x, y, overlap);
}

}  // namespace gl
