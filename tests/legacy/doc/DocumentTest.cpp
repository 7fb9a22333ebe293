#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "DocTestSupport.h"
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
