/*
 * Feeds contour text to ReaderContour3D and checks three things together: the code it returns, its
 * message and the layers left in the ValueContour3D it fills. Most inputs are string streams; one
 * test goes through readContourFile and a temporary file. A table of cases fixes the meaning of
 * each answer, and a seeded random test then checks the rule for coincident points close to its
 * tolerance. Where a stack is evaluated, FakeGenerators must be set up before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FakeSurfaceGenerator.h"
#include "support/TempDir.h"
#include "values/ReaderContour3D.h"
#include "values/ValueContour.h"

namespace {

using contourtest::FakeGenerators;

// Depths are compared exactly by the defaulted equality, so a wrong depth fails as surely as a
// wrong node count.
struct Layer {
  double depth;
  int nodes;
  bool operator==(const Layer&) const = default;
};

std::vector<Layer> layersOf(const ValueContour3D& stack) {
  std::vector<Layer> layers;
  for (int i = 0; i < stack.getLayerCount(); ++i)
    layers.push_back({stack.getLayer(i), stack.layer(i).nodeCount()});
  return layers;
}

// The answers are 0 for a file read whole, 1 for an unknown tag, 2 for malformed text and 3 for a
// coincident point. The layers are those expected even after a failure, since contours read before
// the fault stay in the stack.
struct Case {
  const char* what;
  std::string text;
  int answer;
  std::vector<Layer> layers;
  const char* message = "";  // a part of the message
};

const std::string kHeader = "contours of the top, in metres\n";

TEST(ReaderContour3DTest, AnswersAndLayersOfFiles) {
  // Value 5, then a count of 3, then the points. With no depth tag before it the contour lands at
  // depth 0, hence the many {0, 3} below.
  const std::string contour = "<contour>\n5 3\n0 0\n10 0\n0 10\n";
  // One character over the limit; a case below holds a line of exactly 120 that is accepted.
  const std::string longLine = std::string(121, 'x') + "\n";
  // Coincidence counts within one depth only. In the case of two depths the same three points are
  // read at 0 and at 10, then one more point at 0, which gives {0, 4} and {10, 3}.
  const Case cases[] = {
      {"one contour", kHeader + "<depth>\n100\n" + contour, 0, {{100, 3}}},
      {"an empty file", "", 0, {}},
      {"the header alone", kHeader, 0, {}},
      {"blank lines, indentation, line ends and numbers across lines",
       kHeader + "\n<top of the model\n\n   <depth>\r\n  -25.5e0\n\t<contour>\n+5\n2 0 0\n1 1\n",
       0,
       {{-25.5, 2}}},
      {"the line after the header keeps its indentation",
       kHeader + "  <bogus>\n" + contour,
       0,
       {{0, 3}}},
      {"a line of 120 characters", kHeader + std::string(120, 'x') + "\n" + contour, 0, {{0, 3}}},
      {"faults, surfaces and wells skipped",
       kHeader + "<fault>\n2 1 1 2 2\n<surface base\n1\n4 4\n<well>\n2\nW-1 3 3\nW-2 4 4\n" +
           contour,
       0,
       {{0, 3}}},
      {"two depths, the same (x, y) at each",
       kHeader + contour + "<depth>\n10\n" + contour + "<depth>\n0\n<contour>\n6 1\n20 20\n",
       0,
       {{0, 4}, {10, 3}}},
      {"an unknown tag", kHeader + contour + "<depth2>\n4\n" + contour, 1, {{0, 3}}, "<depth2>"},
      {"a tag with more characters attached", kHeader + "<topsoil\n", 1, {}, "<topsoil"},
      {"a point read twice in one contour",
       kHeader + "<contour>\n1 3\n0 0\n5 5\n0 0\n",
       3,
       {},
       "(0, 0)"},
      {"a point of an earlier contour at the same depth",
       kHeader + contour + "<contour>\n7 2\n3 3\n10.000001 0\n",
       3,
       {{0, 3}},
       "10.000001"},
      {"points below 1e-6 in size coincide", kHeader + "<contour>\n1 2\n0 5e-7\n-4e-7 0\n", 3, {}},
      {"points that differ by 1e-5 do not",
       kHeader + "<contour>\n1 2\n1 1\n1.00001 1\n",
       0,
       {{0, 2}}},
      {"a line longer than 120 characters", kHeader + longLine + contour, 2, {}, "line 2"},
      {"a long line within a block", kHeader + "<contour>\n5 1\n" + longLine, 2, {}, "longer than"},
      {"a header longer than 120 characters", longLine + contour, 2, {}, "line 1"},
      {"a number that does not parse", kHeader + "<contour>\n5 1\n0 zero\n", 2, {}, "\"zero\""},
      {"a number that is not finite", kHeader + "<depth>\nnan\n", 2, {}, "\"nan\""},
      {"a number with text attached", kHeader + "<depth>\n10m\n", 2, {}, "10m"},
      {"a negative count", kHeader + "<contour>\n5 -1\n", 2, {}, "count"},
      {"a count that is no integer", kHeader + "<fault>\n2.0\n1 1 2 2\n", 2, {}, "count"},
      {"a count beyond any int", kHeader + "<fault>\n99999999999\n", 2, {}, "count"},
      {"a block cut short", kHeader + "<contour>\n5 3\n0 0\n10 0\n", 2, {}, "ends before"},
      {"a huge count in a short file", kHeader + "<well>\n2000000000\nW 1 1\n", 2, {}, "ends"},
      {"a surface without its name", kHeader + "<surface\n1\n1 1\n", 2, {}, "name"},
      {"a tag right at the end", kHeader + "<depth>", 2, {}, "ends before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the stack, so it is destroyed after it.
    FakeGenerators generators;
    ValueContour3D stack;
    std::istringstream in(c.text);
    ReaderContour3D reader;
    EXPECT_EQ(reader.read(in, stack), c.answer) << reader.message();
    EXPECT_EQ(layersOf(stack), c.layers);
    // An empty expected part is found at position 0 of any message, so cases without one pass here
    // and rely on the next check.
    EXPECT_NE(reader.message().find(c.message), std::string::npos) << reader.message();
    EXPECT_EQ(reader.message().empty(), c.answer == 0) << reader.message();
  }
}

TEST(ReaderContour3DTest, FileReadGivesTheLayerItsValuesAndStartsAtAGivenDepth) {
  FakeGenerators generators;
  TempDir dir;
  ValueContour3D stack;
  EXPECT_EQ(readContourFile(dir.file("missing.txt"), stack), ReaderContour3D::kCannotOpen);
  const std::string path = dir.file("top.txt");
  {
    // The stream's scope ends before the read, which closes the file and flushes its text.
    std::ofstream out(path);
    out << kHeader << "<depth>\n100\n<contour>\n5 3\n0 0\n10 0\n0 10\n";
  }
  ASSERT_EQ(readContourFile(path, stack), 0);
  double out = 0;
  EXPECT_EQ(stack.getValue(2, 2, 100, out), 0);
  EXPECT_EQ(out, 5.0);

  std::istringstream in(kHeader + "<contour>\n8 2\n0 0\n1 1\n");
  ReaderContour3D reader;
  // The text names no depth, so its two points go to the given 40, which sorts ahead of the layer
  // at 100 already there.
  EXPECT_EQ(reader.readAtDepth(in, stack, 40), 0);
  EXPECT_EQ(layersOf(stack), (std::vector<Layer>{{40, 2}, {100, 3}}));
}

// The coincidence test of the reader against the rule itself, on pairs of
// points whose coordinates differ by about the tolerance, at sizes from far
// below 1e-6 to far above, either sign.
TEST(ReaderContour3DTest, CoincidenceAgreesWithTheRuleNearItsTolerance) {
  // For 10 and 10.000001 the gap of 1e-6 is below 1e-6 of the larger, about 1e-5, so they
  // coincide; 1 and 1.00001 do not. A point coincides only if both its coordinates do.
  auto coincide = [](double a, double b) {
    const double size = std::max(std::fabs(a), std::fabs(b));
    return size < 1e-6 || std::fabs(a - b) < size * 1e-6;
  };
  std::mt19937_64 rng(3);
  // The factor reaches twice the tolerance either way, so about half the pairs above 1e-6 in size
  // fall on each side of the rule.
  std::uniform_real_distribution<double> exponent(-8, 8), factor(-2e-6, 2e-6);
  std::bernoulli_distribution negative(0.3);
  int coincident = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    double first[2], second[2];
    for (int k = 0; k < 2; ++k) {
      first[k] = std::pow(10.0, exponent(rng)) * (negative(rng) ? -1 : 1);
      second[k] = first[k] * (1 + factor(rng));
    }
    char text[256];
    // Seventeen significant digits bring a double back exactly, so the reader judges the same
    // numbers as the lambda.
    std::snprintf(text, sizeof text, "h\n<contour>\n1 2\n%.17g %.17g\n%.17g %.17g\n", first[0],
                  first[1], second[0], second[1]);
    const bool expected = coincide(first[0], second[0]) && coincide(first[1], second[1]);
    coincident += expected;
    ValueContour3D stack;
    std::istringstream in(text);
    ReaderContour3D reader;
    ASSERT_EQ(reader.read(in, stack), expected ? 3 : 0) << text;
  }
  // About 9 in 16 coordinate pairs coincide, so roughly 630 of the 2000 points should. The wide
  // bounds only make sure that both outcomes were exercised.
  EXPECT_GT(coincident, 200);
  EXPECT_LT(coincident, 1800);
}

}  // namespace
