#pragma once

// Cutting a length (1-D) or a size (2-D) into tiles no larger than a limit:
// raster images larger than the maximum texture size, virtual surfaces larger
// than the window they are drawn through. A 2-D plan is the product of two
// 1-D tilings.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace gl {

// Gives the size of the next tile from the length that remains.
class Tile1DSizeGenerator {
 public:
  virtual ~Tile1DSizeGenerator() = default;
  virtual std::uint32_t next(std::uint32_t remaining) = 0;
};

// The smaller of `size` and what remains.
class FixedSizeGenerator : public Tile1DSizeGenerator {
 public:
  explicit FixedSizeGenerator(std::uint32_t size) : size(size) {}
  std::uint32_t next(std::uint32_t remaining) override;

  std::uint32_t size;
};

// The largest power of two not above what remains (0 for 0).
class PO2SizeGenerator : public Tile1DSizeGenerator {
 public:
  std::uint32_t next(std::uint32_t remaining) override;
};

struct Tile1D {
  std::uint32_t size = 0;   // extent of the tile (its texture or viewport)
  std::uint32_t used = 0;   // how much of the length it covers, at most size
  std::uint32_t start = 0;  // first element of the length it covers
};

struct Tiling1D {
  std::vector<Tile1D> tiles;  // in increasing start
  std::uint32_t paddedLength = 0;
  std::uint32_t length = 0;
};

struct Tile2D {
  std::uint32_t usedWidth = 0;
  std::uint32_t usedHeight = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double invWidth = 0;   // 1 / width
  double invHeight = 0;  // 1 / height
  std::uint32_t x0 = 0;  // first column and row covered
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;  // last column and row covered (inclusive)
  std::uint32_t y1 = 0;
};

struct Tiling2D {
  std::vector<Tile2D> tiles;  // row by row: y outer, x inner
  std::uint32_t paddedWidth = 0;
  std::uint32_t paddedHeight = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using UPair = std::pair<std::uint32_t, std::uint32_t>;  // (x, y)

// The limit used when a caller has no maximum tile size (a maximum of 0, as
// a driver record that could not be read gives): the smallest maximum
// texture size OpenGL 3 and later guarantee.
inline constexpr std::uint32_t kDefaultMaxTileSize = 1024;

// Cuts `length` into tiles from the generator, each between the smaller and
// the larger of minSize and maxSize, neighbours overlapping by `overlap`. A
// maxSize of 0 stands for kDefaultMaxTileSize. When the sizes cannot advance
// along the length (a generator or bounds that give 0, an overlap not smaller
// than a tile) the plan has no tile.
std::unique_ptr<Tiling1D> tile1D(std::uint32_t length, std::uint32_t minSize, std::uint32_t maxSize,
                                 Tile1DSizeGenerator& generator, std::uint8_t overlap);

std::unique_ptr<Tiling2D> tile2D(UPair length, UPair minSize, UPair maxSize,
                                 Tile1DSizeGenerator& xGenerator, Tile1DSizeGenerator& yGenerator,
                                 std::uint8_t overlap);
// Each axis one tile unless maxSize cuts it.
std::unique_ptr<Tiling2D> tile2DWhole(UPair length, UPair minSize, UPair maxSize,
                                      std::uint8_t overlap);
// Tiles of tileSize.
std::unique_ptr<Tiling2D> tile2DFixed(UPair length, UPair minSize, UPair maxSize, UPair tileSize,
                                      std::uint8_t overlap);
// Power-of-two tiles.
std::unique_ptr<Tiling2D> tile2DPowerOfTwo(UPair length, UPair minSize, UPair maxSize,
                                           std::uint8_t overlap);

}  // namespace gl
