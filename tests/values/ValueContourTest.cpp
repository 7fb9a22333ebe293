/*
 * Evaluates contour layers and stacks over fake surface generators, then sends them through object
 * files. A layer hands its nodes and edges to its generator, which triangulates when a value is
 * first asked for; the tests steer that through the flags of FakeState and read back what it was
 * given. FakeGenerators::made() holds the states in the order the generators were made, so the
 * indices used here depend on the order in which layers are created. The record tests also forge
 * text files by hand, to reach older and damaged forms that the writer does not produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeSurfaceGenerator.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"
#include "values/ValueKinds.h"

namespace {

using contourtest::FakeGenerators;
using contourtest::FakeState;

// The values lie on the plane 1 + 0.2 * y, which gives the expected results inside: at (2, 2) it
// is 1.4. As a contour its points form an open line, with edges 0-1 and 1-2 and none back to the
// start.
const std::vector<ContourPoint> kTriangle = {{0, 0, 1}, {10, 0, 1}, {0, 10, 3}};

// The result starts as NaN, so an evaluation that reports success without writing one fails the
// caller's comparison.
double valueAt(const Value& value, double x, double y) {
  double out = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(value.getValue(x, y, out), 0) << "at " << x << ", " << y;
  return out;
}

TEST(ValueContourTest, LayerInterpolatesInsideAndTakesTheFirstNearestNodeOutside) {
  FakeGenerators generators;
  ValueContour2D layer;
  layer.addContour(kTriangle);
  EXPECT_DOUBLE_EQ(valueAt(layer, 2, 2), 1.4);
  // (10, 0) and (0, 10) are equally near (20, 20); the first in node order wins.
  EXPECT_EQ(valueAt(layer, 20, 20), 1.0);
  // The squared distances to the nodes are 1300, 1800 and 800, so the third node, with value 3, is
  // the nearest.
  EXPECT_EQ(valueAt(layer, -20, 30), 3.0);
  EXPECT_EQ(valueAt(layer, 10, 0), 1.0);
  double out = 0;
  EXPECT_EQ(layer.getValue(2, out), 0);  // as (2, 0)
  EXPECT_DOUBLE_EQ(out, 1.0);
  EXPECT_EQ(layer.getValue(2, 2, 99, out), 0);  // z ignored
  EXPECT_DOUBLE_EQ(out, 1.4);
  layer.setOffset(1);
  layer.setMultiplier(2);
  // The offset is added before the multiplier: (1.4 + 1) * 2 = 4.8. The nearest node's value
  // outside is treated alike: (1 + 1) * 2 = 4.
  EXPECT_DOUBLE_EQ(valueAt(layer, 2, 2), 4.8);
  EXPECT_DOUBLE_EQ(valueAt(layer, 20, 20), 4.0);
  // One triangulation serves every evaluation until the input changes.
  EXPECT_EQ(FakeGenerators::made().at(0)->triangulations, 1);
  EXPECT_EQ(layer.getNativeTris(), (std::vector<int32_t>{0, 1, 2}));
  const std::vector<ContourPoint> points = layer.getPointVals();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2].y, 10.0);
  EXPECT_EQ(points[2].value, 3.0);
}

// Each case has one reason to be undefined. The answer must be 1 and the caller's 42 must survive,
// so a caller may keep a default in its result.
TEST(ValueContourTest, LayerThatCannotBeEvaluatedAnswersUndefinedAndLeavesTheResult) {
  struct Case {
    const char* what;
    bool generator;
    bool fail;
    bool points;
    double x;
  };
  const Case cases[] = {
      {"no generator", false, false, true, 2},
      {"no nodes", true, false, false, 2},
      {"a generator that fails", true, true, true, 2},
      {"a coordinate that is not a number", true, false, true, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGenerators generators;
    // Passing nullptr leaves the layer without a generator even while the fakes are installed.
    std::unique_ptr<ValueContour2D> layer = c.generator ? std::make_unique<ValueContour2D>()
                                                        : std::make_unique<ValueContour2D>(nullptr);
    if (c.generator) FakeGenerators::made().at(0)->fail = c.fail;
    if (c.points) layer->addContour(kTriangle);
    double out = 42;
    EXPECT_EQ(layer->getValue(c.x, 2, out), 1);
    EXPECT_EQ(out, 42);
    // The case of the NaN coordinate is left out because its layer is sound: only the query is
    // bad, so its points and triangles are still there to be had.
    if (!c.points || !c.generator || c.fail) {
      EXPECT_TRUE(layer->getPointVals().empty());
      EXPECT_TRUE(layer->getNativeTris().empty());
    }
  }
}

TEST(ValueContourTest, ContoursAddedAfterAnEvaluationJoinTheirOwnNodes) {
  FakeGenerators generators;
  ValueContour2D layer;
  layer.addContour(kTriangle);
  EXPECT_DOUBLE_EQ(valueAt(layer, 2, 2), 1.4);
  const std::vector<ContourPoint> second = {{20, 20, 7}, {20, 30, 7}};
  layer.addContour(second);
  const FakeState& fake = *FakeGenerators::made().at(0);
  // Edges are a flat list of index pairs. The second contour's points are numbered on from the
  // first's, giving 3-4, and no pair 2-3 links the two contours.
  ASSERT_EQ(fake.edges, (std::vector<int>{0, 1, 1, 2, 3, 4}));
  // The edge of the second contour joins its own two points.
  EXPECT_EQ(fake.points.at(3), std::make_pair(20.0, 20.0));
  EXPECT_EQ(fake.points.at(4), std::make_pair(20.0, 30.0));
  EXPECT_EQ(layer.edges(), (std::vector<int32_t>{0, 1, 1, 2, 3, 4}));
  // The new nodes take part: far beyond them, their value is the nearest.
  EXPECT_EQ(valueAt(layer, 25, 100), 7.0);
  // The contour added after the first evaluation made that triangulation stale, so the next
  // evaluation ran a second one.
  EXPECT_EQ(fake.triangulations, 2);
  // A contour with a point that is not a number is refused whole.
  const std::vector<ContourPoint> bad = {{1, 1, 1}, {INFINITY, 1, 1}};
  // The first point of the bad contour is finite, yet it must not be kept either: the count stays
  // at 5.
  EXPECT_THROW(layer.addContour(bad), std::invalid_argument);
  EXPECT_EQ(layer.nodeCount(), 5);
}

TEST(ValueContourTest, NodesTheGeneratorAddsTakeTheValueAlongTheirEdge) {
  FakeGenerators generators;
  ValueContour2D layer;
  // Must be set before the first evaluation, as the triangulation made then is kept until the
  // input changes.
  FakeGenerators::made().at(0)->splitFirstEdge = true;
  layer.addContour(kTriangle);
  // The added node (5, 5) lies on the edge from (10, 0) at 1 to (0, 10) at 3.
  EXPECT_DOUBLE_EQ(valueAt(layer, 5, 5), 2.0);
  // Splitting the edge leaves the surface on the same plane, so the value here is the same as
  // without the added node.
  EXPECT_DOUBLE_EQ(valueAt(layer, 2, 2), 1.4);
  EXPECT_DOUBLE_EQ(valueAt(layer, 6, 6), 2.0);  // nearest node: the added one
  // Six indices are two triangles, where the unsplit layer has one.
  EXPECT_EQ(layer.getNativeTris().size(), 6u);
  EXPECT_EQ(layer.getPointVals().size(), 3u);  // input nodes only
}

// The layer's search grid is laid over the box of its triangles: a box too
// wide for a double (corners near the largest doubles) or too narrow to
// divide by (corners a subnormal apart) still gives every point a cell, so
// evaluating anywhere answers a value between the nodes' values.
TEST(ValueContourTest, LayersWhoseBoxOverflowsOrIsSubnormalStillAnswer) {
  // The width from -big to big overflows to infinity.
  const double big = std::numeric_limits<double>::max();
  // The smallest positive double: dividing an ordinary number by it overflows, and half of it
  // rounds to zero.
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* what;
    std::vector<ContourPoint> points;
  };
  const Case cases[] = {
      {"a width that overflows", {{-big, 0, 1}, {big, 0, 2}, {0, 1, 3}}},
      {"a width and a height that overflow", {{-big, -big, 1}, {big, -big, 2}, {0, big, 3}}},
      {"a subnormal width and height", {{0, 0, 1}, {tiny, 0, 2}, {0, tiny, 3}}},
      {"a subnormal width", {{0, 0, 1}, {tiny, 0, 2}, {0, 10, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGenerators generators;
    ValueContour2D layer;
    layer.addContour(c.points);
    // Besides these far and near places, each node and the point halfway from it to the origin are
    // tried.
    std::vector<std::pair<double, double>> at = {{0, 0}, {big, big}, {-big, 5}, {tiny, tiny}};
    for (const ContourPoint& p : c.points) {
      at.emplace_back(p.x, p.y);
      at.emplace_back(p.x / 2, p.y / 2);
    }
    for (const auto& [x, y] : at) {
      // The nodes carry 1, 2 and 3, and both interpolation inside a triangle and the nearest node
      // outside stay within that range. A NaN would fail both comparisons.
      const double value = valueAt(layer, x, y);
      EXPECT_GE(value, 1.0) << "at " << x << ", " << y;
      EXPECT_LE(value, 3.0) << "at " << x << ", " << y;
    }
  }
}

// A stack with a layer at each depth whose one contour has the value given.
void addFlatLayer(ValueContour3D& stack, double depth, double value) {
  // Equal values at the three nodes make the result independent of x and y, so the stack tests see
  // the effect of depth alone.
  const std::vector<ContourPoint> points = {{0, 0, value}, {10, 0, value}, {0, 10, value}};
  stack.addContour(depth, points);
}

TEST(ValueContourTest, StackInterpolatesBetweenLayersWithItsOffsetOnlyThere) {
  FakeGenerators generators;
  ValueContour3D stack;
  double out = 42;
  // A stack with no layers is undefined and leaves the result untouched.
  EXPECT_EQ(stack.getValue(1, 1, 1, out), 1);
  EXPECT_EQ(out, 42);
  // The deeper layer goes in first, to show that the stack sorts by depth and not by order of
  // arrival.
  addFlatLayer(stack, 100, 20);
  addFlatLayer(stack, 0, 10);
  double z = 0;
  auto at = [&](double depth) {
    z = depth;
    double result = 0;
    EXPECT_EQ(stack.getValue(3, 3, z, result), 0) << "z " << z;
    return result;
  };
  // Halfway between 10 at depth 0 and 20 at depth 100. Beyond either end the end layer's value
  // holds.
  EXPECT_EQ(at(50), 15.0);
  EXPECT_EQ(at(-5), 10.0);
  EXPECT_EQ(at(200), 20.0);
  stack.setOffset(5);
  // The offset of 5 lifts 15 to 20 between the layers, while the depths beyond the ends keep 20
  // and 10.
  EXPECT_EQ(at(50), 20.0);
  EXPECT_EQ(at(200), 20.0);
  EXPECT_EQ(at(-5), 10.0);
  EXPECT_EQ(stack.getValue(3, 3, std::nan(""), out), 1);

  addFlatLayer(stack, 50, 0);
  ASSERT_EQ(stack.getLayerCount(), 3);
  EXPECT_EQ(stack.getLayer(0), 0.0);
  EXPECT_EQ(stack.getLayer(1), 50.0);
  EXPECT_EQ(stack.getLayer(2), 100.0);
  addFlatLayer(stack, 100, 20);
  EXPECT_EQ(stack.getLayerCount(), 3);
  // A contour at a depth already present joins that layer, 3 + 3 nodes. Unlike the file reader,
  // addContour accepts points that lie on earlier ones.
  EXPECT_EQ(stack.layer(2).nodeCount(), 6);
  EXPECT_THROW(stack.getLayer(3), std::out_of_range);
  // The refused depth must leave no empty layer behind, as the count after it shows.
  EXPECT_THROW(addFlatLayer(stack, NAN, 1), std::invalid_argument);
  EXPECT_EQ(stack.getLayerCount(), 3);

  stack.setName(util_String("horizon"));
  std::unique_ptr<Value> clone(stack.cloneValue());
  auto& copy = static_cast<ValueContour3D&>(*clone);
  EXPECT_STREQ(copy.getName().c_str(), "horizon");
  // The name and layers are cloned but the offset is not. At 75, halfway between 0 at depth 50 and
  // 20 at depth 100, the clone therefore answers 10 and not 15.
  EXPECT_EQ(copy.getOffset(), 0.0);
  double a = 0;
  EXPECT_EQ(copy.getValue(3, 3, 75, a), 0);
  EXPECT_EQ(a, 10.0);
  EXPECT_EQ(copy.layer(0).edges(), stack.layer(0).edges());

  // A layer that cannot be evaluated leaves the stack undefined between layers.
  FakeGenerators::made().at(0)->fail = true;  // the layer at 100
  // The layer at 100 received a contour after its last evaluation, so it has to triangulate again
  // and meets the failure. Depth 25 needs only the layers at 0 and 50, which still work.
  EXPECT_EQ(stack.getValue(3, 3, 75, out), 1);
  EXPECT_EQ(stack.getValue(3, 3, 25, out), 0);
}

// Writes the stack, reads it back with fake generators, and compares values
// on a grid around the layers.
void expectRoundTrip(ValueContour3D& stack, db_FileForm form, const std::string& path) {
  writeObjectFile(path.c_str(), &stack, form);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
  auto* back = dynamic_cast<ValueContour3D*>(read.get());
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->getLayerCount(), stack.getLayerCount());
  EXPECT_STREQ(back->getName().c_str(), stack.getName().c_str());
  for (int i = 0; i < stack.getLayerCount(); ++i) {
    EXPECT_EQ(back->getLayer(i), stack.getLayer(i));
    EXPECT_EQ(back->layer(i).edges(), stack.layer(i).edges());
  }
  for (double x = -5; x <= 25; x += 2.5) {
    for (double y = -5; y <= 35; y += 2.5) {
      // For a stack with layers at 0 and 60 these depths fall before the first layer, between the
      // two and beyond the last.
      for (double z : {-1.0, 30.0, 100.0}) {
        double want = 0, got = 0;
        // The return codes are compared as well, so a point undefined in one stack must be
        // undefined in the other. The values must match exactly, in the text form too.
        EXPECT_EQ(stack.getValue(x, y, z, want), back->getValue(x, y, z, got));
        EXPECT_EQ(want, got) << x << ", " << y << ", " << z;
      }
    }
  }
}

// The creators are registered before each test because reading makes its objects from the class
// names stored in the file. Registration therefore runs several times in one process.
class ContourRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerObjdbCreators();
    registerAttributeCreators();
    registerValueCreators();
  }
  TempDir dir_;
};

TEST_F(ContourRecordTest, StackRoundTripsWithItsEdgesInBothForms) {
  FakeGenerators generators;
  ValueContour3D stack;
  stack.setName(util_String("top of the reservoir"));
  stack.addContour(0, kTriangle);
  const std::vector<ContourPoint> second = {{20, 20, 7}, {20, 30, 7}, {10, 30, 6}};
  stack.addContour(0, second);
  addFlatLayer(stack, 60, 4);
  expectRoundTrip(stack, db_FileForm::Binary, dir_.file("stack.bin"));
  expectRoundTrip(stack, db_FileForm::Text, dir_.file("stack.txt"));
  // The generator of a layer read back gets the same points and edges.
  const FakeState& original = *FakeGenerators::made().at(0);
  // The text file was read last and its layers in order of depth, so the last generator belongs to
  // the layer at 60 and the one before it to the layer at 0. The states remain readable although
  // the stacks read back are already destroyed.
  const FakeState& reread = *FakeGenerators::made().back();
  EXPECT_EQ(reread.points.size(), 3u);  // the layer at 60
  const FakeState& rereadFirst = *FakeGenerators::made().at(FakeGenerators::made().size() - 2);
  EXPECT_EQ(rereadFirst.points, original.points);
  EXPECT_EQ(rereadFirst.edges, original.edges);
}

TEST_F(ContourRecordTest, LayerWithoutGeneratorKeepsItsNodesThroughAFile) {
  // No generator installed: a layer read then written loses nothing.
  ValueContour2D layer(nullptr);
  layer.addContour(kTriangle);
  const std::string path = dir_.file("layer.txt");
  writeObjectFile(path.c_str(), &layer, db_FileForm::Text);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Text));
  auto& back = dynamic_cast<ValueContour2D&>(*read);
  EXPECT_FALSE(back.hasGenerator());
  EXPECT_EQ(back.nodeCount(), 3);
  EXPECT_EQ(back.edges(), (std::vector<int32_t>{0, 1, 1, 2}));
  // Cloning must not depend on a generator either.
  std::unique_ptr<Value> clone(back.cloneValue());
  EXPECT_EQ(static_cast<ValueContour2D&>(*clone).nodeCount(), 3);
}

// A layer record forged in the text form.
std::string layerFile(const std::string& body) {
  // The 20 is the length of the class name text on the line after it and must change with it.
  const std::string trailer = "1\n20\nclass ValueContour2D\n1\n0\n";
  // The offset leads to the trailer, past 16 characters and the body: 3 for the first line, 11 for
  // the padded offset with its newline and 2 for the root index. A body of 22 characters gives 38.
  // Padding to a fixed width keeps the 16 true however many digits the number has.
  std::string offset = std::to_string(16 + body.size()) + "\n";
  offset.resize(10, ' ');
  return "-1\n" + offset + "\n0\n" + body + trailer;
}

TEST_F(ContourRecordTest, OlderLayerRecordsReadAndDamagedOnesAreRefused) {
  FakeGenerators generators;
  const std::string path = dir_.file("layer.txt");
  // The older form: node count, positions, values; no edges.
  std::ofstream(path, std::ios::trunc) << layerFile("3\n0\n0\n10\n0\n0\n10\n1\n1\n3\n");
  // The temporary stream that wrote the file was destroyed at the end of its statement, so the
  // text is complete by now.
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Text));
  auto& older = dynamic_cast<ValueContour2D&>(*read);
  EXPECT_TRUE(older.edges().empty());
  EXPECT_DOUBLE_EQ(valueAt(older, 2, 2), 1.4);

  // The newer form starts with the marker -2, then has the node count, positions, values, edge
  // count and index pairs. In the first case two nodes allow the indices 0 and 1, so the edge 0-2
  // must be refused.
  const struct {
    const char* what;
    std::string body;
  } damaged[] = {
      {"an edge to a node beyond the count", "-2\n2\n0\n0\n1\n1\n5\n5\n1\n0\n2\n"},
      {"a negative edge index", "-2\n2\n0\n0\n1\n1\n5\n5\n1\n-1\n1\n"},
      {"a node count beyond the data", "-2\n900\n0\n0\n1\n1\n5\n5\n0\n"},
      {"an edge count beyond the data", "-2\n1\n0\n0\n5\n900\n"},
      {"a node that is not a number", "2\n0\nnan\n1\n1\n5\n5\n"},
      {"an unknown marker", "-3\n1\n0\n0\n5\n0\n"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::trunc) << layerFile(c.body);
    // The delete frees the object should a damaged record be read after all.
    EXPECT_THROW(delete readObjectFile(path.c_str(), db_FileForm::Text), db_FileError);
  }
}

}  // namespace
