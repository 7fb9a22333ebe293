/*
 * Tests the rectilinear grid, its shifted-Z form and the interval search, from single lookups up
 * to saving and reading back. Small grids are built from cell widths or layer thicknesses, edited
 * by inserting, deleting and moving gridlines, and then compared by gridline, cell id, centre and
 * size. The gridline edits answer 0 when made and 1 when refused, and a refused edit must change
 * nothing. Two long tests replay pseudo-random edits on a plain reference model and compare it
 * with the grid as they go. Ownership of attribute sets is followed through the reference count of
 * a shared buffer, and the record tests need their fixture to register the creators before
 * anything is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/GridTestSupport.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"
#include "valuebase/FindInterval.h"

namespace {

// Builds a grid with its origin at 0, 0, 0 from the cell widths on each axis, so widths {1, 2}
// give gridlines 0, 1 and 3. The caller owns the result. The vectors are taken by value and live
// until the constructor has returned.
grid_GridRect* fromWidths(std::vector<double> dx, std::vector<double> dy, std::vector<double> dz) {
  return new grid_GridRect(0, 0, 0, dx.data(), static_cast<int>(dx.size()), dy.data(),
                           static_cast<int>(dy.size()), dz.data(), static_cast<int>(dz.size()));
}

// Answers 0 where no cell holds the point. Ids start at 1, so 0 cannot be mistaken for a cell.
int idAt(const grid_GridRect& grid, double x, double y, double z) {
  const grid_CellXYZ* cell = grid.getCellByPos(x, y, z);
  return cell == nullptr ? 0 : cell->getId();
}

// The answer is the index of the last value not above x: 0.5 in {0, 1, 3} gives 0, and an exact
// hit on 1 gives 1. Below the first value, or with a count of 0 or less, it is -1.
TEST(FindIntervalTest, LastValueNotAbove) {
  const double values[] = {0, 1, 3};
  struct {
    double x;
    int n;
    int index;
  } cases[] = {{-1, 3, -1}, {0, 3, 0}, {0.5, 3, 0}, {1, 3, 1},
               {3, 3, 2},   {9, 3, 2}, {5, 0, -1},  {5, -2, -1}};
  for (const auto& c : cases) EXPECT_EQ(findInterval(c.x, c.n, values), c.index) << c.x;
  // Every comparison with NaN is false, so the test "x is below this value" never holds and the
  // search ends at the last index, here 2.
  EXPECT_EQ(findInterval(std::nan(""), 3, values), 2);
}

// The bisection as the search is defined: lo = -1, hi = n, halve while
// hi - lo > 1. The fast search must agree with it on ascending values.
TEST(FindIntervalTest, AgreesWithPlainBisection) {
  // Keeps v[lo] <= x < v[hi], with -1 and n standing for ends that are never read. For x = 1 in
  // {0, 1, 3}: mid is 1 and 1 < 1 fails, so lo becomes 1; then mid is 2 and 1 < 3 holds, so hi
  // becomes 2; the answer is 1.
  auto plain = [](double x, int n, const double* v) {
    int lo = -1;
    int hi = n;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (x < v[mid])
        hi = mid;
      else
        lo = mid;
    }
    return lo;
  };
  // A fixed seed makes every run try the same arrays, so a failing trial number can be reproduced.
  uint32_t state = 1;
  // The state is unsigned, so the multiplication wraps by definition instead of overflowing. The
  // result is 15 bits, 0 to 32767, and never negative, which the remainders below rely on.
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = 1 + next() % 40;
    std::vector<double> v(static_cast<size_t>(n));
    // The first value lies between -5 and 6 and each later one adds 0 to 2, while x runs from -25
    // to 24.75 in quarters. So x can fall below the array, on a value, between two values or above
    // the last.
    double at = next() % 10 - 5;
    // Stores the running sum in the element and keeps it in at for the next one, so the array
    // never descends, which the bisection needs.
    for (double& value : v) value = at += next() % 3;  // repeats included
    const double x = (next() % 200 - 100) / 4.0;
    ASSERT_EQ(findInterval(x, n, v.data()), plain(x, n, v.data())) << trial;
  }
}

// Cells reach from their lower gridline up to, but not including, the upper one, except that the
// outermost gridline belongs to the last cell. With gridlines 0, 1 and 3 on x, the point x = 1 is
// in cell 2 and x = 3 is still in cell 2, but 3.0001 is in none.
TEST(GridRectTest, WidthsLookupsOnAndOffGridlines) {
  std::unique_ptr<grid_GridRect> grid(fromWidths({1, 2}, {1}, {1}));
  ASSERT_EQ(grid->getNumCells(), 2);
  EXPECT_EQ(grid->getNumGridlines(0), 3);
  EXPECT_EQ(grid->getGridline(0, 0), 0);
  EXPECT_EQ(grid->getGridline(0, 1), 1);
  EXPECT_EQ(grid->getGridline(0, 2), 3);
  // An axis outside 0 to 2 is answered with -1 by both gridline queries. For getGridline -1 could
  // also be a real coordinate, so the caller has to know that the axis is valid.
  EXPECT_EQ(grid->getNumGridlines(3), -1);
  EXPECT_EQ(grid->getGridline(-1, 0), -1.0);
  EXPECT_EQ(grid->getCellById(1)->getId(), 1);
  EXPECT_EQ(grid->getCellById(2)->getX1(), 2.0);
  EXPECT_EQ(grid->getCellById(2)->getDX(), 2.0);
  // Ids run from 1 to the number of cells; the ids just outside at both ends give null.
  EXPECT_EQ(grid->getCellById(0), nullptr);
  EXPECT_EQ(grid->getCellById(3), nullptr);
  struct {
    double x, y, z;
    int id;
  } cases[] = {{0.5, 0.5, 0.5, 1}, {1, 0.5, 0.5, 2},      {3, 1, 1, 2},
               {0, 0, 0, 1},       {3.0001, 0.5, 0.5, 0}, {-0.0001, 0.5, 0.5, 0},
               {0.5, 1.1, 0.5, 0}, {0.5, 0.5, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(idAt(*grid, c.x, c.y, c.z), c.id) << c.x;
  // The place of the int argument selects the overload: it is a zero-based cell index along that
  // axis, and the two doubles are positions on the others. Index 1 on x is the second cell, and
  // index 2 is past the end. The literals 0, 1, 2 and -1 in these calls must stay ints.
  EXPECT_EQ(grid->getCellBy2DPos(1, 0.5, 0.5)->getId(), 2);
  EXPECT_EQ(grid->getCellBy2DPos(2, 0.5, 0.5), nullptr);
  EXPECT_EQ(grid->getCellBy2DPos(2.5, 0, 1.0)->getId(), 2);
  EXPECT_EQ(grid->getCellBy2DPos(2.5, -1, 1.0), nullptr);
  EXPECT_EQ(grid->getCellBy2DPos(0.5, 0.5, 0)->getId(), 1);
  EXPECT_EQ(grid->getCellBy2DPos(0.5, 0.5, 1), nullptr);
  EXPECT_EQ(grid->getMaxX(), 3);
  EXPECT_EQ(grid->getMinZ(), 0);
}

// What the creates check before they make a grid: finite origins and gridlines, no width
// negative or not finite; a width of 0 makes a cell of no extent, sound in every lookup.
TEST(GridRectTest, AxesFitWithFiniteGridlinesAndNoNegativeWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  // Negative zero passes, as it is not below 0. Two widths of the largest double are refused
  // although each is finite, because the gridline after the second overflows; an origin that large
  // overflows with the first such width.
  struct {
    double origin;
    std::vector<double> widths;
    bool fits;
  } cases[] = {{0, {1, 2}, true},      {-5, {0, 1}, true},  {0, {}, true},
               {0, {1e-300}, true},    {0, {-1, 1}, false}, {0, {1, -0.0}, true},
               {0, {1, nan}, false},   {0, {inf}, false},   {0, {1, -inf}, false},
               {0, {big, big}, false}, {nan, {1}, false},   {inf, {1}, false},
               {-inf, {1}, false},     {big, {big}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(grid_GridRect::axisFits(c.origin, c.widths.data(), static_cast<int>(c.widths.size())),
              c.fits)
        << c.origin << " + " << ::testing::PrintToString(c.widths);
  }

  // The gridlines on x are 0, 1, 1 and 2, so cell 2 has no extent. A lookup at x = 1 takes the
  // last gridline not above the point, which is the second of the two at 1, and so finds cell 3.
  std::unique_ptr<grid_GridRect> flat(fromWidths({1, 0, 1}, {1}, {0}));
  ASSERT_EQ(flat->getNumCells(), 3);
  EXPECT_EQ(flat->getCellById(2)->getVolume(), 0.0);
  EXPECT_EQ(idAt(*flat, 1, 0.5, 0), 3) << "a point on the empty cell belongs to the cell above";
  // Gridline 1 would go from 1 to 1.5 and pass gridline 2, which also stands at 1.
  EXPECT_EQ(flat->moveGridline(0, 1, 0.5), 1) << "the empty cell leaves it no room";
  // A slab of width 0 may still be split: the new gridline lands on 1 as well, and equal gridlines
  // do not descend.
  EXPECT_EQ(flat->insertGridline(0, 1, 0.5), 0);
  EXPECT_EQ(flat->getNumCells(), 4);
}

// A slab wider than the largest double (its gridlines finite, as a merge or a
// stored grid may leave them) overflows its width: a split still falls
// inside it, where the fraction puts it.
TEST(GridRectTest, ASplitOfASlabWiderThanTheLargestDoubleFallsInside) {
  const double dx[] = {1e308, 1e308};
  const double one[] = {1};
  // The gridlines on x are -1e308, 0 and 1e308. Deleting the middle one leaves a slab of 2e308,
  // above the largest double of about 1.8e308, so its width as upper minus lower is infinite.
  grid_GridRect grid(-1e308, 0, 0, dx, 2, one, 1, one, 1);
  ASSERT_EQ(grid.deleteGridline(0, 1), 0);
  ASSERT_EQ(grid.insertGridline(0, 0, 0.25), 0);
  ASSERT_EQ(grid.getNumGridlines(0), 3);
  // A quarter of the way from -1e308 to 1e308 is -0.5e308. Multiplying the fraction by the
  // overflowed width would give infinity, so the position has to be found without that product.
  // Both halves, 0.5e308 and 1.5e308, are finite again.
  EXPECT_DOUBLE_EQ(grid.getGridline(0, 1), -0.5e308);
  EXPECT_DOUBLE_EQ(grid.getCellById(1)->getDX(), 0.5e308);
  EXPECT_DOUBLE_EQ(grid.getCellById(2)->getDX(), 1.5e308);
}

TEST(GridRectTest, GeometricRatio) {
  // Three cells over a length of 7, each twice as wide as the one before, have widths 1, 2 and 4,
  // hence the gridlines 0, 1, 3 and 7.
  grid_GridXYZ grid(3, 1, 1, 0, 0, 0, 7, 1, 1, 2.0, 1.0, 1.0, 5);
  EXPECT_STREQ(grid.className(), "class grid_GridXYZ");
  EXPECT_EQ(grid.getGridType(), 5);
  const double expected[] = {0, 1, 3, 7};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(grid.getGridline(0, i), expected[i]);
  // A ratio of 1 is the special case, since the closed form of a geometric sum is 0/0 there. Four
  // equal cells over a length of 2 are 0.5 wide each.
  grid_GridRect even(4, 1, 1, 0, 0, 0, 2, 1, 1, 1.0, 1.0, 1.0, 0);
  EXPECT_DOUBLE_EQ(even.getCellById(3)->getDX(), 0.5);
}

// A moved gridline must stay at least one millionth of the axis length away from its neighbours.
// The axis is 2 long here, so the margin is 2e-6, and a move to 1.999999 comes within 1e-6 of the
// last gridline.
TEST(GridRectTest, GridlineMovesRefusedAndAccepted) {
  std::unique_ptr<grid_GridRect> grid(fromWidths({1, 1}, {1}, {1}));
  // The first and last gridlines bound the grid and cannot be moved, not even by a displacement
  // that points inwards.
  EXPECT_EQ(grid->moveGridline(0, 0, 0.1), 1);
  EXPECT_EQ(grid->moveGridline(0, 2, -0.1), 1);
  EXPECT_EQ(grid->moveGridline(0, 1, 0.999999), 1) << "closer than 2e-6 to the last gridline";
  EXPECT_EQ(grid->moveGridline(0, 1, -0.999999), 1);
  EXPECT_EQ(grid->moveGridline(3, 1, 0.1), 1);
  // After the refusals above the gridline must still be exactly where it was.
  EXPECT_EQ(grid->getGridline(0, 1), 1.0);
  // The move to 1.5 changes both neighbours: cell 1 now spans 0 to 1.5 with its centre at 0.75,
  // and cell 2 spans 1.5 to 2 with its centre at 1.75. The cells keep their ids.
  EXPECT_EQ(grid->moveGridline(0, 1, 0.5), 0);
  EXPECT_EQ(grid->getGridline(0, 1), 1.5);
  EXPECT_EQ(grid->getCellById(1)->getDX(), 1.5);
  EXPECT_EQ(grid->getCellById(1)->getX1(), 0.75);
  EXPECT_EQ(grid->getCellById(2)->getDX(), 0.5);
  EXPECT_EQ(grid->getCellById(2)->getX1(), 1.75);
  EXPECT_EQ(grid->getCellById(2)->getId(), 2);
}

// The cell that is split keeps its attribute set, and the new cell gets a set of its own with the
// same content. What happens to a set stored as a value depends on whether its attribute owns it:
// an owned layer is copied, a held one is shared.
TEST(GridRectTest, InsertCopiesAttributesAndMaterial) {
  std::unique_ptr<grid_GridRect> grid(fromWidths({4}, {1}, {1}));
  grid->createCellAttributes();
  AttributeSet material;
  material.addDouble(util_String("TOUGH_POR"), 0.25);
  AttributeSet* first = grid->getCellById(1)->getAttributes();
  first->addDouble(util_String("TOUGH_PERMX"), 2.0);
  // The cell's own material layer (as a document makes it), and a set it
  // only holds.
  auto* attr =
      Attr<AttributeSet*>::owning(util_String("TOUGH_Material"), new AttributeSet(&material));
  first->addAttribute(attr);
  // The set keeps its own reference to an added attribute, so the test gives up the one it got
  // from creating it. Without this the attribute would never be freed.
  attr->release();
  attr = new Attr<AttributeSet*>(util_String("HELD"), &material);
  first->addAttribute(attr);
  attr->release();

  // The second argument is the zero-based slab and the third the fraction of its width. A quarter
  // of 4 puts the gridline at 1, so the cells span 0 to 1 and 1 to 4, the second with its centre
  // at 2.5.
  EXPECT_EQ(grid->insertGridline(0, 0, 0.25), 0);
  ASSERT_EQ(grid->getNumCells(), 2);
  EXPECT_EQ(grid->getGridline(0, 1), 1.0);
  EXPECT_EQ(grid->getCellById(1)->getDX(), 1.0);
  EXPECT_EQ(grid->getCellById(2)->getDX(), 3.0);
  EXPECT_EQ(grid->getCellById(2)->getX1(), 2.5);
  AttributeSet* second = grid->getCellById(2)->getAttributes();
  ASSERT_NE(second, nullptr);
  // Two cells sharing one set would see each other's edits, and a grid that frees its cells' sets
  // would free it twice.
  EXPECT_NE(second, first);
  EXPECT_EQ(dynamic_cast<Attr<double>*>(second->getAttribute("TOUGH_PERMX"))->value(), 2.0);
  auto* layer = dynamic_cast<Attr<AttributeSet*>*>(second->getAttribute("TOUGH_Material"));
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->owns());
  // The static_cast is enough for the first cell, because this test put an attribute of exactly
  // this type under the key.
  EXPECT_NE(layer->value(),
            static_cast<Attr<AttributeSet*>*>(first->getAttribute("TOUGH_Material"))->value());
  // The copied layer hangs from the same material as the first cell's layer, not from that layer,
  // so both cells still follow one material and its porosity is found through the copy.
  EXPECT_EQ(layer->value()->getParent(), &material);
  EXPECT_EQ(dynamic_cast<Attr<double>*>(layer->value()->getAttribute("TOUGH_POR"))->value(), 0.25);
  auto* held = dynamic_cast<Attr<AttributeSet*>*>(second->getAttribute("HELD"));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->value(), &material) << "a held set is held by the copy, not copied";
  EXPECT_FALSE(held->owns());

  // The earlier split left slabs 0 and 1 on x.
  EXPECT_EQ(grid->insertGridline(0, 2, 0.5), 1) << "no slab 2";
  EXPECT_EQ(grid->insertGridline(-1, 0, 0.5), 1);
  EXPECT_EQ(grid->getNumCells(), 2);
}

// A cell owning both material layers: the split cell gets its own copy of
// each, and the grid frees both copies with the split cell. A copy shares
// its material's buffer, so the buffer's count shows whether it is alive.
TEST(GridRectTest, SplitCellWithBothMaterialsFreesEachCopy) {
  AttributeSet tetrad;
  tetrad.addDouble(util_String("TETRAD_POR"), 0.125);
  AttributeSet tough;
  tough.addDouble(util_String("TOUGH_POR"), 0.375);
  // Counts are compared with this starting value, so the test does not depend on how many
  // references a set holds on its own buffer.
  const int32_t tetradCount = tetrad.buffer().refCount();
  const int32_t toughCount = tough.buffer().refCount();
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "grid owns the sets" : "sets owned elsewhere");
    std::unique_ptr<grid_GridRect> grid(fromWidths({4}, {1}, {1}));
    // Declared outside the branch because it has to outlive the grid's deletion below: in the
    // second round the cell merely points at it, and its layers must still be there to be counted.
    AttributeSet own;
    if (owned)
      grid->createCellAttributes();
    else
      grid->getCellById(1)->setAttributes(&own);
    AttributeSet* first = grid->getCellById(1)->getAttributes();
    for (auto [key, material] :
         {std::pair{"TETRAD_Material", &tetrad}, {"TOUGH_Material", &tough}}) {
      // The clone shares the material's buffer and so raises its count by one. The owning
      // attribute takes charge of the clone and frees it together with itself.
      auto* attr = Attr<AttributeSet*>::owning(util_String(key), material->cloneAttributes());
      first->addAttribute(attr);
      attr->release();
    }
    // The first cell's layers, owned by a set the grid frees or not.
    const int32_t firstLayers = owned ? 0 : 1;

    ASSERT_EQ(grid->insertGridline(0, 0, 0.5), 0);
    AttributeSet* second = grid->getCellById(2)->getAttributes();
    ASSERT_NE(second, nullptr);
    for (auto [key, material] :
         {std::pair{"TETRAD_Material", &tetrad}, {"TOUGH_Material", &tough}}) {
      auto* layer = dynamic_cast<Attr<AttributeSet*>*>(second->getAttribute(key));
      ASSERT_NE(layer, nullptr) << key;
      EXPECT_NE(layer->value(),
                static_cast<Attr<AttributeSet*>*>(first->getAttribute(key))->value())
          << key;
      // Sharing the buffer is what makes the counts below meaningful; a copy with a buffer of its
      // own would not show in them.
      EXPECT_EQ(&layer->value()->buffer(), &material->buffer()) << key;
    }
    // One reference more for the first cell's layer and one for the copy made by the split.
    EXPECT_EQ(tetrad.buffer().refCount(), tetradCount + 2);
    EXPECT_EQ(tough.buffer().refCount(), toughCount + 2);
    grid.reset();
    // With the sets owned by the grid the count returns to its start. With the first set owned by
    // the test, that set's layer remains and the count stays one higher; only the copy of the
    // split cell has gone.
    EXPECT_EQ(tetrad.buffer().refCount(), tetradCount + firstLayers)
        << "TETRAD material copy left alive";
    EXPECT_EQ(tough.buffer().refCount(), toughCount + firstLayers)
        << "TOUGH material copy left alive";
  }
}

// A material the split cell's set only holds under its key (a set of another
// owner given with addAttribute or setMaterial) is copied for the new cell,
// TETRAD's key first, else TOUGH's: the new set owns the copy, so an edit of
// one cell's material layer leaves the other's as it was, and the copy goes
// with the new cell (the address sanitizer watches the grid's delete).
TEST(GridRectTest, ASplitCopiesAMaterialTheCellsSetOnlyHolds) {
  // The keys under which the cell's set holds the material, and the single key whose material the
  // split has to copy. With both keys present this is TETRAD_Material.
  struct Case {
    std::vector<const char*> held;
    const char* copied;
  };
  const Case cases[] = {
      {{"TOUGH_Material"}, "TOUGH_Material"},
      {{"TETRAD_Material"}, "TETRAD_Material"},
      {{"TETRAD_Material", "TOUGH_Material"}, "TETRAD_Material"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copied);
    AttributeSet material;
    material.addDouble(util_String("POR"), 0.25);
    std::unique_ptr<grid_GridRect> grid(fromWidths({4}, {1}, {1}));
    grid->createCellAttributes();
    AttributeSet* first = grid->getCellById(1)->getAttributes();
    for (const char* key : c.held) {
      // Made with the plain constructor, not with owning(), so the attribute points at the
      // material without the right to free it.
      auto* attr = new Attr<AttributeSet*>(util_String(key), &material);
      first->addAttribute(attr);
      attr->release();
    }
    ASSERT_EQ(grid->insertGridline(0, 0, 0.5), 0);
    AttributeSet* second = grid->getCellById(2)->getAttributes();
    for (const char* key : c.held) {
      auto* layer = dynamic_cast<Attr<AttributeSet*>*>(second->getAttribute(key));
      ASSERT_NE(layer, nullptr) << key;
      // Exactly one key may own a copy. The other key still points at the original material, even
      // in the new cell's set.
      const bool copied = std::string(key) == c.copied;
      EXPECT_EQ(layer->owns(), copied) << key;
      EXPECT_EQ(layer->value() != &material, copied) << key;
      // The split must leave the first cell's attribute in that cell's own buffer, where a direct
      // find gives the same object as the lookup by key.
      EXPECT_EQ(first->getAttribute(key), first->buffer().find(key)) << key;
    }
    AttributeSet* copy = static_cast<Attr<AttributeSet*>*>(second->getAttribute(c.copied))->value();
    // The edits go both ways. The new porosity in the copy must not reach the material, and the
    // density added to the material must not appear in the copy.
    copy->addDouble(util_String("POR"), 0.5);
    material.addDouble(util_String("DROK"), 2600.0);
    EXPECT_EQ(static_cast<Attr<double>*>(material.getAttribute("POR"))->value(), 0.25);
    EXPECT_FALSE(copy->isDefined("DROK"));
    EXPECT_EQ(static_cast<Attr<AttributeSet*>*>(first->getAttribute(c.copied))->value(), &material);
    grid.reset();
    // Reads the material after the grid has gone; had the grid freed a set it only held, this
    // would touch freed memory.
    EXPECT_TRUE(material.isDefined("DROK"));
  }
}

// The lower of the two cells survives as the same object and takes in the upper one's extent: 0 to
// 1 and 1 to 3 become 0 to 3, with the centre at 1.5. Pointers to the lower cell stay valid, those
// to the upper one do not.
TEST(GridRectTest, DeleteMergesIntoTheLowerSlab) {
  std::unique_ptr<grid_GridRect> grid(fromWidths({1, 2}, {1}, {1}));
  grid_CellXYZ* lower = grid->getCellById(1);
  // The outer gridlines have a slab on one side only, so there is nothing to merge and the call is
  // refused.
  EXPECT_EQ(grid->deleteGridline(0, 0), 1);
  EXPECT_EQ(grid->deleteGridline(0, 2), 1);
  EXPECT_EQ(grid->deleteGridline(0, 1), 0);
  ASSERT_EQ(grid->getNumCells(), 1);
  EXPECT_EQ(grid->getCellById(1), lower);
  EXPECT_EQ(lower->getDX(), 3.0);
  EXPECT_EQ(lower->getX1(), 1.5);
  EXPECT_EQ(grid->getNumGridlines(0), 2);
}

// A set a cell owns (given with adoptAttributes) goes with the cell whichever
// path lets it go: a set given in its place, the cell merged away, the grid
// deleted; in a grid that made its cells' sets as in a document's. Each set
// is a copy of a reference set whose buffer it shares, so the buffer's count
// shows whether the copy lives.
TEST(GridRectTest, ACellsOwnSetGoesWithTheCellThatOwnsIt) {
  AttributeSet reference;
  reference.addDouble(util_String("X"), 1042.0);
  const int32_t alone = reference.buffer().refCount();
  // The ways in which a cell can let go of its set, each tried with and without sets made by the
  // grid.
  enum class Path { Replaced, MergedAway, GridDeleted };
  struct Case {
    const char* name;
    bool gridMadeSets;
    Path path;
  };
  const Case cases[] = {
      {"replaced in a grid that made its sets", true, Path::Replaced},
      {"merged away in a grid that made its sets", true, Path::MergedAway},
      {"deleted with a grid that made its sets", true, Path::GridDeleted},
      {"replaced in a document's grid", false, Path::Replaced},
      {"merged away in a document's grid", false, Path::MergedAway},
      {"deleted with a document's grid", false, Path::GridDeleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<grid_GridRect> grid(fromWidths({1, 1}, {1}, {1}));
    if (c.gridMadeSets) grid->createCellAttributes();
    grid_CellXYZ* upper = grid->getCellById(2);
    AttributeSet* own = reference.cloneAttributes();
    AttributeSet* before = upper->getAttributes();
    // adoptAttributes gives back the set it replaces, and freeing that one becomes the caller's
    // job. Where the cell had no set, the delete acts on a null pointer and does nothing.
    EXPECT_EQ(upper->adoptAttributes(own), before) << "the grid's own set is answered to be freed";
    delete before;
    EXPECT_TRUE(upper->ownsAttributes());
    ASSERT_EQ(reference.buffer().refCount(), alone + 1);
    switch (c.path) {
      case Path::Replaced:
        // Adopting null hands the owned set back and ends the cell's ownership, so the test has to
        // delete it. In the other two paths the test must not, because the cell's end already
        // does.
        EXPECT_EQ(upper->adoptAttributes(nullptr), own);
        EXPECT_FALSE(upper->ownsAttributes());
        delete own;
        break;
      case Path::MergedAway:
        // Gridline 1 separates the two cells; removing it merges cell 2, which owns the set, into
        // cell 1.
        ASSERT_EQ(grid->deleteGridline(0, 1), 0);
        break;
      case Path::GridDeleted:
        grid.reset();
        break;
    }
    // One check serves the three paths: a count still one higher means the set leaked.
    EXPECT_EQ(reference.buffer().refCount(), alone);
  }
}

// A set the cell holds for another owner is never freed by the cell, nor by
// a grid that does not own its cells' sets, whatever lets it go.
TEST(GridRectTest, ASetHeldForAnotherOwnerOutlivesTheCell) {
  // Declared before the grid, so it is alive whenever the grid or its cell ends. It lives on the
  // stack, and a delete of it by the grid would be an error in itself.
  AttributeSet held;
  held.addDouble(util_String("X"), 1043.0);
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merged away" : "grid deleted");
    std::unique_ptr<grid_GridRect> grid(fromWidths({1, 1}, {1}, {1}));
    // setAttributes only lends the set to the cell, whereas adoptAttributes hands it over.
    grid->getCellById(2)->setAttributes(&held);
    EXPECT_FALSE(grid->getCellById(2)->ownsAttributes());
    if (merge) {
      ASSERT_EQ(grid->deleteGridline(0, 1), 0);
    } else {
      grid.reset();
    }
    EXPECT_TRUE(held.isDefined("X"));
  }
}

// A reference model of a rectilinear grid: its gridlines.
struct Reference {
  // One ascending list of gridlines for each of x, y and z. Cells are not stored, since their
  // sizes and centres follow from the lines.
  std::vector<double> lines[3];
  // An axis has one slab fewer than it has gridlines.
  int count(int axis) const { return static_cast<int>(lines[axis].size()) - 1; }
};

// Compares the grid with the model in both directions: counts, gridlines, and every cell by id,
// index, iterator order and position. A failed ASSERT only leaves this function, so the caller has
// to ask HasFatalFailure afterwards.
void expectMatches(const grid_GridRect& grid, const Reference& ref) {
  const int n[3] = {ref.count(0), ref.count(1), ref.count(2)};
  ASSERT_EQ(grid.getNumCells(), n[0] * n[1] * n[2]);
  for (int axis = 0; axis < 3; ++axis) {
    ASSERT_EQ(grid.getNumGridlines(axis), n[axis] + 1);
    // Exact equality is meant: the grid must compute an edited gridline to the same bits as the
    // model does.
    for (int i = 0; i <= n[axis]; ++i) ASSERT_EQ(grid.getGridline(axis, i), ref.lines[axis][i]);
  }
  std::unique_ptr<grid_CellIter> cells(grid.getCellIterator());
  // Ids count along x first, then y, then z. In a grid of 3 by 2 by 2 the cell at (1, 1, 1) has id
  // 1 + 1 + 3 + 6 = 11.
  int expectedId = 0;
  for (int k = 0; k < n[2]; ++k) {
    for (int j = 0; j < n[1]; ++j) {
      for (int i = 0; i < n[0]; ++i) {
        ASSERT_TRUE(cells->hasMore());
        auto* cell = static_cast<grid_CellXYZ*>(cells->next());
        ASSERT_EQ(cell->getId(), ++expectedId);
        ASSERT_EQ(cell, grid.getCellByIndex(i, j, k));
        ASSERT_DOUBLE_EQ(cell->getDX(), ref.lines[0][i + 1] - ref.lines[0][i]);
        ASSERT_DOUBLE_EQ(cell->getX3(), (ref.lines[2][k + 1] + ref.lines[2][k]) / 2);
        // The centre lies strictly inside a cell with extent, so looking it up must lead back to
        // the very same cell.
        ASSERT_EQ(grid.getCellByPos(cell->getX1(), cell->getX2(), cell->getX3()), cell);
      }
    }
  }
  EXPECT_FALSE(cells->hasMore());
}

TEST(GridRectTest, RandomGridlineEditsMatchAReferenceModel) {
  // The program's 15-bit generator, seeded with 1.
  uint32_t state = 1;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  std::unique_ptr<grid_GridRect> grid(fromWidths({1, 1, 1}, {2, 2}, {1, 3}));
  grid->createCellAttributes();
  // The gridlines that follow from the widths given to the grid one line up; both sides must start
  // equal.
  Reference ref{{{0, 1, 2, 3}, {0, 2, 4}, {0, 1, 4}}};
  for (int step = 0; step < 400; ++step) {
    const int axis = next() % 3;
    const int n = ref.count(axis);
    std::vector<double>& g = ref.lines[axis];
    switch (next() % 3) {
      case 0: {
        // Caps an axis at 6 slabs to keep the grid small. The break leaves the switch, so the step
        // still ends with a comparison.
        if (n >= 6) break;
        const int index = next() % n;
        const double fraction = (1 + next() % 9) / 10.0;
        ASSERT_EQ(grid->insertGridline(axis, index, fraction), 0);
        // The new position is computed from the old neighbours before the insertion shifts the
        // elements behind it.
        g.insert(g.begin() + index + 1, g[index] + fraction * (g[index + 1] - g[index]));
        break;
      }
      case 1: {
        // The range includes the outer gridlines 0 and n, so refused deletions come up as well.
        const int index = next() % (n + 1);
        const int answer = grid->deleteGridline(axis, index);
        ASSERT_EQ(answer, index >= 1 && index <= n - 1 ? 0 : 1);
        if (answer == 0) g.erase(g.begin() + index);
        break;
      }
      default: {
        const int index = next() % (n + 1);
        const double displacement = (next() % 201 - 100) / 100.0;
        // The margin is measured against the whole axis and not the slab: with gridlines from 0 to
        // 3 it is 3e-6. The model must use the same inequalities as the grid, or the two would
        // disagree close to the limit.
        const double tolerance = (g[n] - g[0]) * 1e-6;
        const bool accepted = index >= 1 && index <= n - 1 &&
                              g[index - 1] + tolerance <= g[index] + displacement &&
                              g[index] + displacement <= g[index + 1] - tolerance;
        ASSERT_EQ(grid->moveGridline(axis, index, displacement), accepted ? 0 : 1);
        if (accepted) g[index] += displacement;
        break;
      }
    }
    expectMatches(*grid, ref);
    // Stops at the first step that went wrong; later steps would only repeat the same difference.
    if (HasFatalFailure()) FAIL() << "step " << step;
  }
}

// One column, thicknesses 2 and 3 over the base 10.
std::unique_ptr<grid_GridShiftZ> column() {
  const double base[] = {10};
  const double dx[] = {1};
  const double dy[] = {1};
  // Thicknesses from the bottom up, so the lower cell spans 10 to 12 and the upper one 12 to 15.
  const double dz[] = {2, 3};
  return std::make_unique<grid_GridShiftZ>(1, 1, 2, 0, 0, base, dx, dy, dz, 0);
}

TEST(GridShiftZTest, ColumnStackLookupsAndEdits) {
  auto grid = column();
  grid_CellXYZ* lower = grid->getCellById(1);
  grid_CellXYZ* upper = grid->getCellById(2);
  EXPECT_EQ(lower->getX3(), 11);
  EXPECT_EQ(upper->getX3(), 13.5);
  // Layer faces follow the rule of gridlines: a point on the inner face at 12 belongs to the cell
  // above, and the top face at 15 to the last cell.
  struct {
    double z;
    int id;
  } cases[] = {{11, 1}, {12, 2}, {15, 2}, {10, 1}, {9.9, 0}, {15.01, 0}};
  for (const auto& c : cases) EXPECT_EQ(idAt(*grid, 0.5, 0.5, c.z), c.id) << c.z;
  EXPECT_EQ(grid->getCellBy2DPos(0, 0.5, 12.0), upper);
  EXPECT_EQ(grid->getCellBy2DPos(0.5, 0, 9.0), nullptr);
  EXPECT_EQ(grid->getCellBy2DPos(0.5, 0.5, 1), upper);
  EXPECT_EQ(grid->getNumGridlines(2), 3);
  // Every column may stand at its own height, so there is no single z gridline to report and the
  // answer is -1, although the count above is still the number of layers plus one.
  EXPECT_EQ(grid->getGridline(2, 0), -1.0);
  EXPECT_EQ(grid->getMinZ(), 10);
  EXPECT_EQ(grid->getMaxZ(), 15);

  // Thickening a cell lifts those above it. The lower cell now spans 10 to 14 and the upper one,
  // still 3 thick, 14 to 17.
  grid->setThickness(lower, 4);
  EXPECT_EQ(lower->getX3(), 12);
  EXPECT_EQ(upper->getX3(), 15.5);
  grid->setTop(upper, 100);  // not layer 0: nothing happens
  EXPECT_EQ(upper->getX3(), 15.5);
  // For a cell of layer 0, setTop places the bottom of its column. The whole stack comes down with
  // it: the cells span 0 to 4 and 4 to 7.
  grid->setTop(lower, 0);
  EXPECT_EQ(lower->getX3(), 2);
  EXPECT_EQ(upper->getX3(), 5.5);
  grid_CellXYZ stranger(1, 0, 0, 0, 1, 1, 1);
  grid->setThickness(&stranger, 10);  // a cell of no column of this grid
  EXPECT_EQ(upper->getX3(), 5.5);
}

// The columns of a shifted grid fit when every bottom is finite and every
// thickness finite and not negative, and no column top overflows.
TEST(GridShiftZTest, ColumnsFitWithFiniteTopsAndNoNegativeThickness) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  // Two columns of two layers: dz holds layer 0 of both columns, then layer 1.
  struct {
    // One bottom for each column. In the case with thicknesses 1, big, 3, big the second column
    // stacks the two large ones, and its top overflows although every single number is finite.
    std::vector<double> base;
    std::vector<double> dz;
    bool fits;
  } cases[] = {{{0, -10}, {1, 2, 3, 4}, true},    {{0, 0}, {0, 1, 0, 0}, true},
               {{0, 0}, {1, 2, -3, 4}, false},    {{0, 0}, {1, nan, 3, 4}, false},
               {{0, 0}, {1, 2, 3, inf}, false},   {{0, 0}, {-inf, 2, 3, 4}, false},
               {{nan, 0}, {1, 2, 3, 4}, false},   {{0, -inf}, {1, 2, 3, 4}, false},
               {{0, 0}, {1, big, 3, big}, false}, {{big, 0}, {big, 1, 1, 1}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(grid_GridShiftZ::columnsFit(2, 1, 2, c.base.data(), c.dz.data()), c.fits)
        << ::testing::PrintToString(c.base) << " " << ::testing::PrintToString(c.dz);
  }
}

// The shifted-Z form of a rectilinear grid is made of the same cells, in the
// same place; an empty or broken grid gives an empty one.
TEST(GridShiftZTest, MadeOfARectilinearGridsCells) {
  std::unique_ptr<grid_GridRect> rect(fromWidths({4, 6}, {5, 5}, {10, 20}));
  std::vector<grid_CellXYZ*> cells;
  // The cell pointers are noted before the conversion, to show afterwards that the same objects
  // were taken over and not copied.
  for (int id = 1; id <= rect->getNumCells(); ++id) cells.push_back(rect->getCellById(id));
  AttributeSet set;
  cells[6]->setAttributes(&set);
  // The constructor takes the cells out of the rectilinear grid, which is left without cells and
  // with a single gridline on x. Only one grid may delete them in the end.
  grid_GridShiftZ shifted(*rect);
  EXPECT_EQ(rect->getNumCells(), 0);
  EXPECT_EQ(rect->getNumGridlines(0), 1);
  ASSERT_EQ(shifted.getNumCells(), 8);
  for (int id = 1; id <= 8; ++id) EXPECT_EQ(shifted.getCellById(id), cells[size_t(id - 1)]) << id;
  EXPECT_EQ(shifted.getCellById(7)->getAttributes(), &set);
  EXPECT_EQ(shifted.getMinZ(), 0.0);
  EXPECT_EQ(shifted.getMaxZ(), 30.0);
  EXPECT_EQ(shifted.getGridline(0, 1), 4.0);
  // Cell 8 is in the upper layer, from 10 to 30, which puts its centre at 20.
  EXPECT_EQ(shifted.getCellById(8)->getX3(), 20.0);
  EXPECT_EQ(shifted.getCellById(8)->getDZ(), 20.0);
  // The point is in the second column on x (4 to 10), the second on y (5 to 10) and the second
  // layer (10 to 30), so the id is 1 + 1 + 2 + 4 = 8.
  EXPECT_EQ(idAt(shifted, 5, 6, 12), 8);
  // The set is a local of this test, so the cell lets go of it before the objects here end.
  cells[6]->setAttributes(nullptr);

  grid_GridRect empty;
  grid_GridShiftZ none(empty);
  EXPECT_EQ(none.getNumCells(), 0);
}

TEST(GridShiftZTest, LayerFaceMovesInsertAndDelete) {
  auto grid = column();
  EXPECT_EQ(grid->moveGridline(2, 1, 3.0), 1) << "the upper layer would vanish";
  EXPECT_EQ(grid->moveGridline(2, 0, 1.0), 1);
  // Moving the face up by 1 takes from one layer what it gives to the other: 2 and 3 become 3 and
  // 2, while the column still spans 10 to 15.
  EXPECT_EQ(grid->moveGridline(2, 1, 1.0), 0);
  EXPECT_EQ(grid->getCellById(1)->getDZ(), 3);
  EXPECT_EQ(grid->getCellById(1)->getX3(), 11.5);
  EXPECT_EQ(grid->getCellById(2)->getDZ(), 2);
  EXPECT_EQ(grid->getCellById(2)->getX3(), 14);

  // Splits the lower layer, 10 to 13, into halves of 1.5 with centres 10.75 and 12.25. The former
  // cell 2 becomes cell 3 and does not move.
  EXPECT_EQ(grid->insertGridline(2, 0, 0.5), 0);
  ASSERT_EQ(grid->getNumCells(), 3);
  EXPECT_EQ(grid->getCellById(1)->getX3(), 10.75);
  EXPECT_EQ(grid->getCellById(2)->getX3(), 12.25);
  EXPECT_EQ(grid->getCellById(2)->getDZ(), 1.5);
  EXPECT_EQ(grid->getCellById(3)->getX3(), 14);

  // A merge answers 0 like every edit that changed the grid; a gridline
  // outside the interior is refused with 1 and changes nothing.
  for (int index : {0, 3, -1}) EXPECT_EQ(grid->deleteGridline(2, index), 1) << index;
  ASSERT_EQ(grid->getNumCells(), 3);
  // Face 2 lies between the layers of 1.5 and 2; the merged cell spans 11.5 to 15.
  EXPECT_EQ(grid->deleteGridline(2, 2), 0);
  ASSERT_EQ(grid->getNumCells(), 2);
  EXPECT_EQ(grid->getCellById(2)->getDZ(), 3.5);
  EXPECT_EQ(grid->getCellById(2)->getX3(), 13.25);
  EXPECT_EQ(grid->getNZ(), 2);
}

// A reference model of a shifted grid: x and y gridlines, the bottom of
// every column and the thickness of every cell (in cell order).
struct ShiftedReference {
  std::vector<double> x, y, bottom, thickness;
  int nz = 0;
  int nx() const { return static_cast<int>(x.size()) - 1; }
  int ny() const { return static_cast<int>(y.size()) - 1; }
  // Finds the thickness by the present numbers of columns, which come from the x and y gridlines.
  // An edit must therefore rebuild thickness before it changes those gridlines, or this would read
  // the wrong cells.
  double& t(int i, int j, int k) {
    return thickness[static_cast<size_t>((k * ny() + j) * nx() + i)];
  }
};

// Takes the model by non-const reference only because t() hands out a reference that can be
// written to. As above, the caller has to ask HasFatalFailure afterwards.
void expectMatches(const grid_GridShiftZ& grid, ShiftedReference& ref) {
  ASSERT_EQ(grid.getNumCells(), ref.nx() * ref.ny() * ref.nz);
  int id = 0;
  for (int k = 0; k < ref.nz; ++k) {
    for (int j = 0; j < ref.ny(); ++j) {
      for (int i = 0; i < ref.nx(); ++i) {
        const grid_CellXYZ* cell = grid.getCellByIndex(i, j, k);
        ASSERT_EQ(cell->getId(), ++id);
        // The bottom of a cell is its column's bottom plus the thicknesses of the layers below it.
        // The tolerance of 1e-9 allows for sums that were rounded in a different order after many
        // edits.
        double below = ref.bottom[static_cast<size_t>(j * ref.nx() + i)];
        for (int l = 0; l < k; ++l) below += ref.t(i, j, l);
        ASSERT_NEAR(cell->getDZ(), ref.t(i, j, k), 1e-9);
        ASSERT_NEAR(cell->getX3(), below + ref.t(i, j, k) / 2, 1e-9);
        ASSERT_DOUBLE_EQ(cell->getX1(), (ref.x[i] + ref.x[i + 1]) / 2);
        ASSERT_EQ(grid.getCellByPos(cell->getX1(), cell->getX2(), cell->getX3()), cell);
      }
    }
  }
}

TEST(GridShiftZTest, RandomEditsMatchAReferenceModel) {
  uint32_t state = 7;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  // Two columns of two layers with differing bottoms: the first has layers 1 and 3 over 5, the
  // second 2 and 1 over 6, so both end at 9.
  ShiftedReference ref{{0, 1, 3}, {0, 2}, {5, 6}, {1, 2, 3, 1}, 2};
  // The temporary vectors live until the constructor call is complete, which is long enough for
  // the pointers into them.
  grid_GridShiftZ grid(2, 1, 2, 0, 0, ref.bottom.data(), std::vector<double>{1, 2}.data(),
                       std::vector<double>{2}.data(), ref.thickness.data(), 0);
  grid.createCellAttributes();
  // Counts the edits really made of each kind, with the action number as index.
  int edits[5] = {0, 0, 0, 0, 0};
  for (int step = 0; step < 600; ++step) {
    const int axis = next() % 3;
    const int n = axis == 0 ? ref.nx() : axis == 1 ? ref.ny() : ref.nz;
    const int action = next() % 5;
    // Every layer of the reference as a list of thickness planes, edited
    // along the axis; x and y edits also carry the column bottoms along.
    auto rebuild = [&](int nx, int ny, int nz, auto source) {
      std::vector<double> t;
      for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
          for (int i = 0; i < nx; ++i) t.push_back(source(i, j, k));
      return t;
    };
    if (action == 0 && n < 5) {  // insert
      const int index = next() % n;
      const double f = (1 + next() % 9) / 10.0;
      ASSERT_EQ(grid.insertGridline(axis, index, f), 0);
      ++edits[0];
      if (axis == 2) {
        // The split layer gives f * t to the lower part and the rest to the upper one, so the
        // column's height stays the same. Layers above read one lower: splitting layer 0 of two
        // makes the new layers read from the old 0, 0 and 1.
        ref.thickness = rebuild(ref.nx(), ref.ny(), ref.nz + 1, [&](int i, int j, int k) {
          const double t = ref.t(i, j, k > index ? k - 1 : k);
          return k == index ? f * t : k == index + 1 ? t - f * t : t;
        });
        ++ref.nz;
      } else {
        std::vector<double>& g = axis == 0 ? ref.x : ref.y;
        // The old counts serve both as loop bounds, widened by one along the edited axis, and as
        // the row length for indexing the old bottoms.
        const int nx = ref.nx(), ny = ref.ny();
        // Maps a new column to the old one it came from, so both halves of a split column inherit
        // its bottom and thicknesses. With index 1 and three columns the new ones read from 0, 1,
        // 1 and 2.
        auto old = [&](int c) { return c > index ? c - 1 : c; };
        std::vector<double> bottom;
        for (int j = 0; j < ny + (axis == 1); ++j)
          for (int i = 0; i < nx + (axis == 0); ++i)
            bottom.push_back(ref.bottom[static_cast<size_t>((axis == 1 ? old(j) : j) * nx +
                                                            (axis == 0 ? old(i) : i))]);
        ref.thickness =
            rebuild(nx + (axis == 0), ny + (axis == 1), ref.nz, [&](int i, int j, int k) {
              return ref.t(axis == 0 ? old(i) : i, axis == 1 ? old(j) : j, k);
            });
        // Comes after the rebuild, because changing the gridlines changes what ref.t finds.
        g.insert(g.begin() + index + 1, g[index] + f * (g[index + 1] - g[index]));
        ref.bottom = bottom;
      }
    } else if (action == 1) {  // delete
      const int index = next() % (n + 1);
      const bool valid = index >= 1 && index <= n - 1;
      const int answer = grid.deleteGridline(axis, index);
      ASSERT_EQ(answer, valid ? 0 : 1);
      if (!valid) continue;
      ++edits[1];
      if (axis == 2) {
        // The layers on both sides of the face add up and those above move down by one. With index
        // 1 the new layer 0 is the old 0 plus the old 1.
        ref.thickness = rebuild(ref.nx(), ref.ny(), ref.nz - 1, [&](int i, int j, int k) {
          return k < index - 1    ? ref.t(i, j, k)
                 : k == index - 1 ? ref.t(i, j, k) + ref.t(i, j, k + 1)
                                  : ref.t(i, j, k + 1);
        });
        --ref.nz;
      } else {
        std::vector<double>& g = axis == 0 ? ref.x : ref.y;
        const int nx = ref.nx(), ny = ref.ny();
        // Skips the column above the deleted gridline, so the merged column keeps the bottom and
        // thicknesses of the lower one. With index 1 and three columns the new ones read from 0
        // and 2.
        auto old = [&](int c) { return c >= index ? c + 1 : c; };
        std::vector<double> bottom;
        for (int j = 0; j < ny - (axis == 1); ++j)
          for (int i = 0; i < nx - (axis == 0); ++i)
            bottom.push_back(ref.bottom[static_cast<size_t>((axis == 1 ? old(j) : j) * nx +
                                                            (axis == 0 ? old(i) : i))]);
        ref.thickness =
            rebuild(nx - (axis == 0), ny - (axis == 1), ref.nz, [&](int i, int j, int k) {
              return ref.t(axis == 0 ? old(i) : i, axis == 1 ? old(j) : j, k);
            });
        // Erased only now, as ref.t still needed the old number of columns for the rebuild above.
        g.erase(g.begin() + index);
        ref.bottom = bottom;
      }
    } else if (action == 2 && axis == 2) {  // move a layer face
      const int index = next() % (n + 1);
      // Steps of a tenth from -2 to 2, large enough against the thicknesses to bring up both
      // accepted and refused moves.
      const double d = (next() % 41 - 20) / 10.0;
      // The margin for layer faces is one millionth of the height from the lowest bottom to the
      // highest top in the whole grid, so both are searched over all columns.
      double lowest = 1e300, highest = -1e300;
      for (int j = 0; j < ref.ny(); ++j)
        for (int i = 0; i < ref.nx(); ++i) {
          double z = ref.bottom[static_cast<size_t>(j * ref.nx() + i)];
          lowest = std::min(lowest, z);
          for (int k = 0; k < ref.nz; ++k) z += ref.t(i, j, k);
          highest = std::max(highest, z);
        }
      const double tolerance = (highest - lowest) * 1e-6;
      // A move of a face shifts it in every column at once. It is refused as a whole if just one
      // column would be left with a layer thinner than the margin.
      bool accepted = index >= 1 && index <= n - 1;
      for (int j = 0; accepted && j < ref.ny(); ++j)
        for (int i = 0; accepted && i < ref.nx(); ++i)
          accepted = ref.t(i, j, index - 1) + d >= tolerance && ref.t(i, j, index) - d >= tolerance;
      ASSERT_EQ(grid.moveGridline(2, index, d), accepted ? 0 : 1);
      if (accepted) {
        ++edits[2];
        for (int j = 0; j < ref.ny(); ++j)
          for (int i = 0; i < ref.nx(); ++i) {
            // The same amount goes to the lower layer and comes off the upper one, so column tops
            // do not move.
            ref.t(i, j, index - 1) += d;
            ref.t(i, j, index) -= d;
          }
      }
    } else if (action == 3) {  // a cell's thickness
      const int id = 1 + next() % grid.getNumCells();
      // The remainder is taken before the division, which gives thicknesses from 0.5 to 2.75 in
      // quarters.
      const double t = 0.5 + next() % 10 / 4.0;
      grid.setThickness(grid.getCellById(id), t);
      ref.thickness[static_cast<size_t>(id - 1)] = t;
      ++edits[3];
    } else if (action == 4) {  // a column's bottom
      const int id = 1 + next() % grid.getNumCells();
      const double top = next() % 20 - 10.0;
      grid.setTop(grid.getCellById(id), top);
      // Cells of layer 0 have the first nx * ny ids. For a cell higher up setTop does nothing, so
      // the model stays as it is too.
      if (id <= ref.nx() * ref.ny()) {
        ref.bottom[static_cast<size_t>(id - 1)] = top;
        ++edits[4];
      }
    }
    expectMatches(grid, ref);
    if (HasFatalFailure()) FAIL() << "step " << step;
  }
  // Makes sure the random sequence really reached every kind of edit; otherwise a change to the
  // generator or the caps could empty the test without a failure.
  for (int kind = 0; kind < 5; ++kind) EXPECT_GT(edits[kind], 5) << "edit kind " << kind;
}

class GridRecordTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The reader makes objects from the class names in
  // a file, so the creators have to be registered before the first read.
  static void SetUpTestSuite() {
    gridtest::registerAll();
    registerCreator<gridtest::Holder>();
  }
  // A fixture object is made for each test, so every test gets a directory of its own.
  TempDir dir;
};

TEST_F(GridRecordTest, GridsRoundTripInBothForms) {
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    gridtest::Holder holder;
    // Two cells over a length of 3 with ratio 2 are 1 and 2 wide, so the gridline on x that is
    // checked after reading is 1.
    auto* rect = new grid_GridXYZ(2, 2, 1, 0, 0, 0, 3, 2, 1, 2.0, 1.0, 1.0, 7);
    rect->createCellAttributes();
    for (int id = 1; id <= 4; ++id)
      rect->getCellById(id)->getAttributes()->addDouble(util_String("TOUGH_POR"), 0.1 * id);
    auto shifted = column();
    auto* poly = new PolyFunc(1);
    // The function stands after the two grids, so reading it correctly also shows that the grid
    // records ended where they should.
    poly->setCoeff(0, 4.5);
    holder.objects = {rect, shifted.release(), poly};
    const std::string path = dir.file("grids");
    writeObjectFile(path.c_str(), &holder, form);

    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto& back = dynamic_cast<gridtest::Holder&>(*read);
    auto* backRect = dynamic_cast<grid_GridXYZ*>(back.objects[0]);
    auto* backShift = dynamic_cast<grid_GridShiftZ*>(back.objects[1]);
    ASSERT_NE(backRect, nullptr);
    ASSERT_NE(backShift, nullptr);
    EXPECT_EQ(backRect->getGridType(), 7);
    EXPECT_EQ(backRect->getNumCells(), 4);
    EXPECT_DOUBLE_EQ(backRect->getGridline(0, 1), 1.0);
    // Position 2.5, 1.5 is in the second cell on both x and y, which is id 4.
    EXPECT_EQ(backRect->getCellByPos(2.5, 1.5, 0.5)->getId(), 4);
    auto* por = dynamic_cast<Attr<double>*>(
        backRect->getCellById(3)->getAttributes()->getAttribute("TOUGH_POR"));
    ASSERT_NE(por, nullptr);
    EXPECT_DOUBLE_EQ(por->value(), 0.3);
    // Ownership is not restored by a read, even though this grid made its own sets before it was
    // written.
    EXPECT_FALSE(backRect->ownsCellAttributes());
    EXPECT_EQ(backShift->getCellByPos(0.5, 0.5, 12)->getId(), 2);
    EXPECT_EQ(dynamic_cast<PolyFunc*>(back.objects[2])->getCoeff(0), 4.5);
    // A read grid does not own its cells' sets; here the test does.
    for (int id = 1; id <= 4; ++id) delete backRect->getCellById(id)->getAttributes();
  }
}

TEST_F(GridRecordTest, ShiftedRecordIsMarked) {
  auto grid = column();
  const std::string path = dir.file("marked.txt");
  writeObjectFile(path.c_str(), grid.get(), db_FileForm::Text);
  const std::string text = gridtest::readBytes(path);
  // The pattern starts and ends with a line break, so the numbers must be whole lines. The last
  // three are the column's counts on x, y and z.
  EXPECT_NE(text.find("\n0\n-1001\n1\n1\n2\n"), std::string::npos) << text;
}

// Older records followed by further objects: the older rectilinear grid in a
// file of the older object-file format, the unmarked shifted grid anywhere.
TEST_F(GridRecordTest, OlderRecordsFollowedByFurtherObjects) {
  // The unmarked shifted grid is tried in both file formats, the older rectilinear record only in
  // the older one.
  for (bool olderFormat : {false, true}) {
    gridtest::Holder holder;
    auto* poly = new PolyFunc(2);
    poly->setCoeff(0, 1.25);
    poly->setCoeff(1, -8.0);
    auto* shifted = new gridtest::OlderGridWriter(
        new grid_GridShiftZ(5, 1, 1, 0, 0, std::vector<double>(5, 1.0).data(),
                            std::vector<double>(5, 2.0).data(), std::vector<double>{1}.data(),
                            std::vector<double>(5, 0.5).data(), 3),
        true);
    holder.objects = {shifted, poly};
    if (olderFormat) {
      holder.objects.insert(holder.objects.begin(),
                            new gridtest::OlderGridWriter(fromWidths({1, 2}, {1}, {1}), false));
    }
    const std::string path = dir.file("older");
    writeObjectFile(path.c_str(), &holder, db_FileForm::Binary);
    if (olderFormat) gridtest::convertToOlderFormat(path);

    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Binary));
    auto& back = dynamic_cast<gridtest::Holder&>(*read);
    // The rectilinear grid is in front only in the older format, so the index moves along with
    // what has been found.
    size_t at = 0;
    if (olderFormat) {
      auto* rect = dynamic_cast<grid_GridRect*>(back.objects[at++]);
      ASSERT_NE(rect, nullptr);
      EXPECT_EQ(rect->getNumCells(), 2);
      EXPECT_EQ(rect->getAxisFactor(0), 1.0);
      EXPECT_EQ(rect->getGridType(), 0);
      EXPECT_EQ(rect->getCellByPos(1, 0.5, 0.5)->getId(), 2);
    }
    auto* backShift = dynamic_cast<grid_GridShiftZ*>(back.objects[at++]);
    ASSERT_NE(backShift, nullptr);
    EXPECT_EQ(backShift->getNX(), 5);
    EXPECT_EQ(backShift->getGridType(), 0) << "the older form has no grid type";
    // Five columns 2 wide reach from 0 to 10, and the single layer from 1 to 1.5, so the point is
    // in the fifth.
    EXPECT_EQ(backShift->getCellByPos(9.5, 0.5, 1.25)->getId(), 5);
    auto* backPoly = dynamic_cast<PolyFunc*>(back.objects[at]);
    ASSERT_NE(backPoly, nullptr);
    // If the reader took too much or too little for an older grid, the function behind it would
    // come out garbled or not at all.
    ASSERT_EQ(backPoly->getSize(), 2);
    EXPECT_EQ(backPoly->getCoeff(1), -8.0);
  }
}

// A grid deletes its cells: a file that also hands one of them to the caller
// by a top-level reference (before or after the grid) is refused, and the
// failed read frees each object once.
TEST_F(GridRecordTest, ACellOfAGridStandingAtTheTopLevelIsRefused) {
  for (bool cellFirst : {false, true}) {
    SCOPED_TRACE(cellFirst ? "cell first" : "grid first");
    std::unique_ptr<grid_GridRect> grid(fromWidths({1, 2}, {1}, {1}));
    db_Persistent* cell = grid->getCellById(2);
    // The grid also writes its cells, so the second cell is reached twice: from its owner and
    // directly from the top of the file.
    std::vector<db_Persistent*> roots = {grid.get(), cell};
    if (cellFirst) std::swap(roots[0], roots[1]);
    const std::string path = dir.file("cell-at-top");
    {
      db_BinaryStream out(path.c_str(), db_ObjectStream::Write);
      for (db_Persistent* root : roots) out.writeRef(root);
      out.close();
    }
    db_BinaryStream in(path.c_str(), db_ObjectStream::Read);
    db_Persistent* read[2] = {nullptr, nullptr};
    for (db_Persistent*& root : read) in.readRef(root);
    try {
      // The refusal is expected here and not at the single reads: when the cell comes first, the
      // grid that owns it has not been seen yet.
      in.close();
      ADD_FAILURE() << "read";
    } catch (const db_FileError& error) {
      EXPECT_NE(std::string(error.what()).find("top level"), std::string::npos) << error.what();
    }
  }
}

TEST_F(GridRecordTest, DamagedGridRecordsFailWithTheFileNamed) {
  // Grids whose counts disagree with their data: each read fails cleanly.
  struct Damage {
    // Describes the damage for the failure message; the counts are written as they are, however
    // little they fit.
    const char* name;
    int32_t nx, ny, nz, count;
  } cases[] = {
      {"negative", -1, 1, 1, 1},
      {"overflowing product", 65536, 65536, 2, 0},
      {"count beyond the data", 1000, 1000, 1000, 1000000000},
      {"count not nx*ny*nz", 1, 1, 1, 2},
  };
  for (const Damage& d : cases) {
    // A hand-made body: nx, ny, nz, the gridlines that fit, the count.
    class Raw final : public db_Persistent {
     public:
      explicit Raw(const Damage& d) : d_(d) {}
      void write(db_ObjectStream& s) override {
        s.writeInt(d_.nx);
        s.writeInt(d_.ny);
        s.writeInt(d_.nz);
        // Six ascending numbers are just the two gridlines on each axis that a grid of one cell
        // needs, so in the last case only the count is wrong.
        for (int i = 0; i < 6; ++i) s.writeDouble(i);
        s.writeInt(d_.count);
      }
      void read(db_ObjectStream&) override {}
      // Under the grid's class key the reader makes a grid from these bytes, so the empty read
      // above is not used.
      const char* className() const override { return grid_GridRect::kClassKey; }

     private:
      Damage d_;
    } raw(d);
    const std::string path = dir.file("damaged");
    writeObjectFile(path.c_str(), &raw, db_FileForm::Binary);
    try {
      // The delete matters only if the read wrongly succeeds; then the object is freed and the
      // failure reported.
      delete readObjectFile(path.c_str(), db_FileForm::Binary);
      ADD_FAILURE() << d.name << " was read";
    } catch (const db_FileError& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << d.name;
    }
  }
}

// What an edit may change of a grid: its counts, its gridlines and every
// cell's id, place and sizes.
std::vector<double> shapeOf(const grid_GridRect& grid) {
  // Puts everything into one list of numbers so that a single comparison covers the whole grid.
  // For a shifted grid the z gridlines are -1 throughout, and its columns show in the centres and
  // thicknesses of the cells.
  std::vector<double> shape = {double(grid.getNX()), double(grid.getNY()), double(grid.getNZ())};
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < grid.getNumGridlines(axis); ++i) shape.push_back(grid.getGridline(axis, i));
  }
  for (int id = 1; id <= grid.getNumCells(); ++id) {
    const grid_CellXYZ* c = grid.getCellById(id);
    shape.insert(shape.end(), {double(c->getId()), c->getX1(), c->getX2(), c->getX3(), c->getDX(),
                               c->getDY(), c->getDZ()});
  }
  return shape;
}

// An edit whose value would leave gridlines that do not ascend, or a column
// with a negative or non-finite thickness, place or top, is refused and
// changes nothing: the grid is as it was, and it still saves and reads back
// (the reader refuses gridlines that do not ascend).
TEST_F(GridRecordTest, RefusedEditsLeaveTheGridAsItWasAndReadable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both 0 and 1 are refused because the new gridline would fall on an existing one.
  const std::vector<double> fractions = {-0.5, 0.0, 1.0, 1.5, nan, inf, -inf};
  // A displacement of 5 is finite but carries the gridline past its neighbour in both grids used
  // here.
  const std::vector<double> displacements = {nan, inf, -inf, 5.0};
  const std::vector<double> thicknesses = {-1.0, nan, inf, -inf};
  const std::vector<double> bottoms = {nan, inf, -inf};
  // Each edit answers whether it refused the value.
  using Edit = std::function<bool(grid_GridRect&, double)>;
  auto shifted = [](grid_GridRect& g) -> grid_GridShiftZ& {
    return dynamic_cast<grid_GridShiftZ&>(g);
  };
  struct {
    const char* name;
    bool onShifted;
    Edit edit;
    std::vector<double> values;
  } cases[] = {
      {"insert on x", false,
       [](grid_GridRect& g, double v) { return g.insertGridline(0, 1, v) == 1; }, fractions},
      {"insert on z", false,
       [](grid_GridRect& g, double v) { return g.insertGridline(2, 0, v) == 1; }, fractions},
      {"shifted insert on y", true,
       [](grid_GridRect& g, double v) { return g.insertGridline(1, 0, v) == 1; }, fractions},
      {"shifted insert on z", true,
       [](grid_GridRect& g, double v) { return g.insertGridline(2, 1, v) == 1; }, fractions},
      {"move on x", false, [](grid_GridRect& g, double v) { return g.moveGridline(0, 1, v) == 1; },
       displacements},
      {"shifted move on z", true,
       [](grid_GridRect& g, double v) { return g.moveGridline(2, 1, v) == 1; }, displacements},
      {"thickness", true,
       [&](grid_GridRect& g, double v) { return !shifted(g).setThickness(g.getCellById(1), v); },
       thicknesses},
      // Column 1 stands 1e308 high: another 1e308 passes the largest double.
      {"thickness past the largest double",
       true,
       [&](grid_GridRect& g, double v) { return !shifted(g).setThickness(g.getCellById(2), v); },
       {1e308}},
      {"bottom", true,
       [&](grid_GridRect& g, double v) { return !shifted(g).setTop(g.getCellById(1), v); },
       bottoms},
      {"bottom lifting the top past the largest double",
       true,
       [&](grid_GridRect& g, double v) { return !shifted(g).setTop(g.getCellById(2), v); },
       {1e308}},
  };
  for (const auto& c : cases) {
    for (const double value : c.values) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      std::unique_ptr<grid_GridRect> grid;
      if (c.onShifted) {
        // Two columns of two layers: (10: 2, 3) and (0: 1, 1e308).
        const double base[] = {10, 0};
        const double dx[] = {1, 1};
        const double dy[] = {1};
        // Layer 0 of both columns comes first, then layer 1. The second column is thus 1 and 1e308
        // over 0, and its lower cell, id 2, is the one the overflow cases edit.
        const double dz[] = {2, 1, 3, 1e308};
        grid = std::make_unique<grid_GridShiftZ>(2, 1, 2, 0, 0, base, dx, dy, dz, 0);
      } else {
        grid.reset(fromWidths({1, 2}, {1}, {1, 1}));
      }
      const std::vector<double> before = shapeOf(*grid);
      EXPECT_TRUE(c.edit(*grid, value)) << "refused";
      // Compares for exact equality, so a refusal that had first changed something and then put it
      // back with rounding would be noticed.
      EXPECT_EQ(shapeOf(*grid), before) << "unchanged";

      const std::string path = dir.file("edited");
      writeObjectFile(path.c_str(), grid.get(), db_FileForm::Binary);
      std::unique_ptr<db_Persistent> read;
      // A grid left with descending gridlines would be refused by the reader at this point, so the
      // read shows that the grid is still sound as a whole.
      ASSERT_NO_THROW(read.reset(readObjectFile(path.c_str(), db_FileForm::Binary)));
      auto* back = dynamic_cast<grid_GridRect*>(read.get());
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(shapeOf(*back), before) << "read back";
    }
  }
}

}  // namespace
