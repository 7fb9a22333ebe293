#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "grid/grid_Grid.h"
#include "support/TempDir.h"

namespace {

using doctest::ModelPtr;
using doctest::TestDoc;

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { doctest::registerAll(); }
};

TEST_F(DocumentTest, NewDocumentIsEmptyAndInitGivesAUsableModel) {
  TestDoc doc;
  EXPECT_EQ(doc.materials().count(), 0u);
  EXPECT_EQ(doc.materials().capacity(), 1u);
  EXPECT_EQ(doc.model(), nullptr);
  EXPECT_EQ(doc.grid(), nullptr);
  EXPECT_EQ(doc.simulatorType(), 0);

  doc.init();
  ASSERT_NE(doc.model(), nullptr);
  // The model is ready for editing: its topology and outer region exist.
  ASSERT_NE(doc.model()->topModel(), nullptr);
  EXPECT_TRUE(doc.model()->outerRegion());
  EXPECT_EQ(doc.materials().count(), 1u);
  EXPECT_EQ(doc.materialCounter(), 1);
  // A grid over a model without extent is refused.
  EXPECT_EQ(doc.createUniformGridXYZ(2, 2, 2), 1);
  EXPECT_EQ(doc.grid(), nullptr);
}

// A grid from widths that make no grid (a width or thickness negative or not
// finite, a bottom not finite, gridlines past the largest double) is refused
// by every kind of create, and the document keeps its grid.
TEST_F(DocumentTest, GridsFromWidthsThatMakeNoGridAreRefusedAndTheGridStays) {
  TestDoc doc;
  doc.init();
  ASSERT_NE(doctest::addBox(*doc.model(), {0, 0, 0}, {2, 1, 1}), nullptr);
  ASSERT_EQ(doc.createUniformGridXYZ(2, 1, 1), 0);
  const grid_GridRect* kept = doc.grid();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  const std::vector<std::vector<double>> bad = {{-1, 1}, {1, nan}, {inf}, {-inf}, {big, big}};
  const double one[] = {1};
  const double bottom[] = {0};
  for (const std::vector<double>& w : bad) {
    const int n = static_cast<int>(w.size());
    const std::vector<double> ones(w.size(), 1.0);
    const std::vector<double> bottoms(w.size(), 0.0);
    EXPECT_EQ(doc.createGridXYZFromWidths(w.data(), n, one, 1, one, 1), 1);
    EXPECT_EQ(doc.createGridXYZFromWidths(one, 1, w.data(), n, one, 1), 1);
    EXPECT_EQ(doc.createGridXYZFromWidths(one, 1, one, 1, w.data(), n), 1);
    EXPECT_EQ(doc.createGridShiftZ(w.data(), n, one, 1, ones.data(), 1, bottoms.data(), 0), 1);
    EXPECT_EQ(doc.createGridShiftZ(one, 1, w.data(), n, ones.data(), 1, bottoms.data(), 0), 1);
    EXPECT_EQ(doc.createGridShiftZ(one, 1, one, 1, w.data(), n, bottom, 0), 1);
    EXPECT_EQ(doc.grid(), kept) << ::testing::PrintToString(w);
  }
  for (const double v : {nan, inf}) {
    EXPECT_EQ(doc.createGridShiftZ(one, 1, one, 1, one, 1, &v, 0), 1);
    EXPECT_EQ(doc.grid(), kept) << v;
  }
  const double pinched[] = {0, 1};
  ASSERT_EQ(doc.createGridShiftZ(one, 1, one, 1, pinched, 2, bottom, 0), 0)
      << "a layer of no thickness is a grid";
  EXPECT_EQ(doc.grid()->getNumCells(), 2);
}

TEST_F(DocumentTest, MaterialsGrowByDoublingAndTheIteratorSeesOnlyThoseItWasMadeWith) {
  TestDoc doc;
  std::vector<uint64_t> capacities;
  for (int k = 0; k < 5; ++k) {
    doc.createMaterial();
    capacities.push_back(doc.materials().capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{1, 2, 4, 4, 8}));

  MaterialIterator it(&doc);
  doc.createMaterial();
  int visited = 0;
  while (it.hasNext()) {
    EXPECT_EQ(it.next(), doc.materials().at(static_cast<uint64_t>(visited)));
    ++visited;
  }
  EXPECT_EQ(visited, 5);
  // Cleared under a live iterator: it answers null rather than reading past.
  MaterialIterator stale(&doc);
  doc.clear();
  EXPECT_TRUE(stale.hasNext());
  EXPECT_EQ(stale.next(), nullptr);
  EXPECT_EQ(doc.materialCounter(), 0);
}

}  // namespace

namespace {

// A document of the TOUGH kind: cells get a material layer of their own.
class ToughTypeDoc : public TestDoc {
 public:
  int simulatorType() const override { return 1; }
};

TEST_F(DocumentTest, CellsTakeTheirRegionsSetsAndAnExplicitMaterialStays) {
  ToughTypeDoc doc;
  doc.init();
  ResModel& model = *doc.model();
  nmt::TopRegion* inside = doctest::addBox(model, {0, 0, 0}, {1, 1, 1});
  ASSERT_NE(inside, nullptr);
  auto* rock = new AttributeSet();
  auto* regionSet = new AttributeSet();
  ToughConstants::setMaterial(regionSet, rock);
  inside->parameters = regionSet;
  // The rock is a material of the document, as in the application.
  AttributeSet* chosen = doc.createMaterial();
  ToughConstants::setMATNAME(chosen, util_String("CHOSEN"));

  // A grid replacing another frees it (the address sanitizer's leak check
  // sees the first grid and its cells' sets).
  ASSERT_EQ(doc.createUniformGridXYZ(3, 3, 3), 0);
  ASSERT_EQ(doc.createUniformGridXYZ(2, 1, 1), 0);
  ASSERT_EQ(doc.grid()->getNumCells(), 2);
  for (int id = 1; id <= 2; ++id) {
    AttributeSet* set = doc.grid()->getCellById(id)->getAttributes();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getParent(), regionSet);
    AttributeSet* layer = ToughConstants::getMaterial(set);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), rock);
  }
  // A material chosen for cell 2 stays when the cells are assigned again;
  // cell 1 follows its region.
  AttributeSet* secondLayer =
      ToughConstants::getMaterial(doc.grid()->getCellById(2)->getAttributes());
  secondLayer->setParent(chosen);
  doc.assignMaterialsInPlane(0, 0);
  doc.assignMaterialsInPlane(0, 1);
  doc.assignMaterialsInPlane(0, 2);  // Outside the grid: nothing.
  doc.assignMaterialsInPlane(3, 0);  // No such axis: nothing.
  EXPECT_EQ(secondLayer->getParent(), chosen);
  EXPECT_EQ(ToughConstants::getMaterial(doc.grid()->getCellById(1)->getAttributes())->getParent(),
            rock);
  delete rock;
}

}  // namespace
