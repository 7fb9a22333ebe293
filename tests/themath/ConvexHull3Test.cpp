#include "themath/ConvexHull3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using themath::ConvexHull3;
using themath::HullPlane;
using themath::Line3;
using themath::LineSeg3;
using themath::Scalar3;

template <class T>
ConvexHull3<T> unitCube() {
  ConvexHull3<T> hull;
  hull.addPlane({1, 0, 0, -1});  // x <= 1
  hull.addPlane({-1, 0, 0, 0});  // x >= 0
  hull.addPlane({0, 1, 0, -1});  // y <= 1
  hull.addPlane({0, -1, 0, 0});  // y >= 0
  hull.addPlane({0, 0, 1, -1});  // z <= 1
  hull.addPlane({0, 0, -1, 0});  // z >= 0
  return hull;
}

template <class T>
void expectCounterClockwiseSquares(ConvexHull3<T>& hull) {
  hull.facePolygons(T(1e-6));
  const auto* polygons = hull.polygons();
  ASSERT_NE(polygons, nullptr);
  ASSERT_EQ(polygons->size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    const auto& polygon = (*polygons)[k];
    const auto& plane = hull.planes[k];
    ASSERT_EQ(polygon.size(), 4u) << "plane " << k;
    for (std::size_t m = 0; m < 4; ++m) {
      const auto& a = polygon[m];
      const auto& b = polygon[(m + 1) % 4];
      const auto& c = polygon[(m + 2) % 4];
      // On the face, at a corner of the cube.
      EXPECT_NEAR(plane.valueAt(a.x, a.y, a.z), 0, 1e-6);
      for (T v : {a.x, a.y, a.z}) EXPECT_TRUE(std::fabs(v) < 1e-6 || std::fabs(v - 1) < 1e-6);
      // Each turn is counter-clockwise seen from outside (along the normal).
      T ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      T vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
      T turn = (uy * vz - uz * vy) * plane.a + (uz * vx - ux * vz) * plane.b +
               (ux * vy - uy * vx) * plane.c;
      EXPECT_GT(turn, 0) << "plane " << k << " corner " << m;
    }
  }
}

TEST(ConvexHull3, UnitCubeGivesSixCounterClockwiseSquares) {
  auto hull = unitCube<double>();
  expectCounterClockwiseSquares(hull);
  // The plane x = 1 runs counter-clockwise seen from +x.
  const auto& face = (*hull.polygons())[0];
  EXPECT_EQ(face[0].x, 1.0);

  auto hullF = unitCube<float>();
  expectCounterClockwiseSquares(hullF);

  // Twelve edges, in plane-pair order.
  const auto* edges = hull.edges();
  ASSERT_NE(edges, nullptr);
  ASSERT_EQ(edges->size(), 12u);
  EXPECT_EQ((*edges)[0].i, 0u);
  EXPECT_EQ((*edges)[0].j, 2u);
  EXPECT_EQ(edges->back().i, 3u);
  EXPECT_EQ(edges->back().j, 5u);
}

// A solid given by its corners and its faces (corner indices in any order).
struct Solid {
  const char* name;
  std::vector<Scalar3<double>> corners;
  std::vector<std::vector<int>> faces;
};

Scalar3<double> sub(const Scalar3<double>& a, const Scalar3<double>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The outward plane of each face, as a plane fit would give it: the normal
// from the corners' differences, the offset from the moved corner.
ConvexHull3<double> hullOf(const Solid& solid, const Scalar3<double>& shift) {
  Scalar3<double> centre{};
  for (const auto& c : solid.corners) {
    centre.x += c.x / solid.corners.size();
    centre.y += c.y / solid.corners.size();
    centre.z += c.z / solid.corners.size();
  }
  ConvexHull3<double> hull;
  for (const auto& face : solid.faces) {
    const auto& p0 = solid.corners[face[0]];
    const auto u = sub(solid.corners[face[1]], p0);
    const auto v = sub(solid.corners[face[2]], p0);
    Scalar3<double> n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const auto in = sub(centre, p0);
    if (n.x * in.x + n.y * in.y + n.z * in.z > 0) n = {-n.x, -n.y, -n.z};
    const double d = -(n.x * (p0.x + shift.x) + n.y * (p0.y + shift.y) + n.z * (p0.z + shift.z));
    hull.planes.push_back({n.x, n.y, n.z, d});
  }
  return hull;
}

double chebyshev(const Scalar3<double>& a, const Scalar3<double>& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// Each face polygon holds exactly the face's corners, each once, and runs
// counter-clockwise seen from outside.
void expectTrueFaces(const Solid& solid, const Scalar3<double>& shift, double tolerance,
                     double eps) {
  auto hull = hullOf(solid, shift);
  hull.facePolygons(tolerance);
  const auto& polygons = *hull.polygons();
  ASSERT_EQ(polygons.size(), solid.faces.size());
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    SCOPED_TRACE("face " + std::to_string(k));
    const auto& polygon = polygons[k];
    const auto& face = solid.faces[k];
    ASSERT_EQ(polygon.size(), face.size());
    for (int index : face) {
      const auto& c = solid.corners[index];
      const Scalar3<double> expected{c.x + shift.x, c.y + shift.y, c.z + shift.z};
      int matches = 0;
      for (const auto& p : polygon) matches += chebyshev(p, expected) <= eps ? 1 : 0;
      EXPECT_EQ(matches, 1) << "corner " << index;
    }
    const auto& plane = hull.planes[k];
    for (std::size_t m = 0; m < polygon.size(); ++m) {
      const auto u = sub(polygon[(m + 1) % polygon.size()], polygon[m]);
      const auto v = sub(polygon[(m + 2) % polygon.size()], polygon[(m + 1) % polygon.size()]);
      const double turn = (u.y * v.z - u.z * v.y) * plane.a + (u.z * v.x - u.x * v.z) * plane.b +
                          (u.x * v.y - u.y * v.x) * plane.c;
      EXPECT_GT(turn, 0) << "corner " << m;
    }
  }
}

// Solids where more than three planes meet at a corner, a general
// tetrahedron, two faces folded by only 1e-4 rad, and slabs.
std::vector<Solid> hullCases() {
  const double h0 = 1 - 5 * 5e-5;
  return {
      {"square pyramid",
       {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
       {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}},
      {"octahedron",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
       {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}}},
      // Lost all four faces at map coordinates when corners had to match
      // within 1e-8.
      {"general tetrahedron",
       {{1.4084622618433698, 0.92844726627328322, 2.0881877335372994},
        {1.886808582577592, 0.8375666557993201, 0.74474102528852826},
        {2.6070574152842951, 0.073254590018974802, 1.7543679698845844},
        {0.10714428685577752, 2.1167567472371265, 0.55011893390701883}},
       {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}}},
      {"roof folded by 1e-4 rad",
       {{0, 0, 0},
        {10, 0, 0},
        {10, 1, 0},
        {0, 1, 0},
        {0, 0, h0},
        {5, 0, 1},
        {10, 0, h0},
        {0, 1, h0},
        {5, 1, 1},
        {10, 1, h0}},
       {{0, 1, 2, 3},
        {0, 1, 6, 5, 4},
        {3, 2, 9, 8, 7},
        {0, 3, 7, 4},
        {1, 2, 9, 6},
        {4, 5, 8, 7},
        {5, 6, 9, 8}}},
      // Slabs: hulls far thinner than they are wide, whose side faces are
      // narrow strips.
      {"slab 100 m wide and 1 mm thick",
       {{0, 0, 0},
        {100, 0, 0},
        {100, 80, 0},
        {0, 80, 0},
        {0, 0, 1e-3},
        {100, 0, 1e-3},
        {100, 80, 1e-3},
        {0, 80, 1e-3}},
       {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"tilted wedge 50 m wide, 1 mm to 2 mm thick",
       {{0, 0, 0},
        {50, 0, 1},
        {50, 40, 3},
        {0, 40, 2},
        {0, 0, 1e-3},
        {50, 0, 1 + 2e-3},
        {50, 40, 3 + 2e-3},
        {0, 40, 2 + 1e-3}},
       {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"thin triangular prism",
       {{0, 0, 0}, {30, 1, 0}, {10, 20, 0.5}, {0, 0, 1e-2}, {30, 1, 1e-2}, {10, 20, 0.51}},
       {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}},
  };
}

TEST(ConvexHull3, FacesAreTheTrueFacesAtTheOriginAndAtMapCoordinates) {
  for (const Solid& solid : hullCases()) {
    SCOPED_TRACE(solid.name);
    {
      SCOPED_TRACE("origin");
      expectTrueFaces(solid, {0, 0, 0}, 1e-8, 1e-9);
    }
    {
      SCOPED_TRACE("map");
      expectTrueFaces(solid, {5e5, 6e6, 0}, 1e-8, 1e-6);
    }
  }
}

// Rotated slabs only 1.2e-7 thick, their planes given exactly by their
// axes: at map coordinates they lost their four side faces when how far
// rounding moves a corner was measured on the absolute coordinates.
TEST(ConvexHull3, ThinSlabsKeepTheirFacesAtMapCoordinates) {
  struct Slab {
    const char* name;
    Scalar3<double> a, b;
    double w, h, thickness;
  };
  const Slab slabs[] = {
      {"2.2 m wide, 1.3e-7 thick",
       {0.75457201912305827, -0.33885454174681945, -0.56195966714178358},
       {-0.65202728632707507, -0.29053645461597261, -0.70032063115699472},
       2.19679,
       1.5,
       1.30675e-07},
      {"9.6 m wide, 1.2e-7 thick",
       {-0.33904153790486896, -0.56620007120272697, 0.7513110640374786},
       {-0.78122192199700902, 0.61439898957054384, 0.11048162836414885},
       9.5994,
       4,
       1.17715e-07},
  };
  for (const Slab& slab : slabs) {
    for (const Scalar3<double>& shift : {Scalar3<double>{0, 0, 0}, Scalar3<double>{5e5, 6e6, 0}}) {
      SCOPED_TRACE(std::string(slab.name) + (shift.x == 0 ? " at the origin" : " at map"));
      const Scalar3<double>& a = slab.a;
      const Scalar3<double>& b = slab.b;
      const Scalar3<double> c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      // Each axis bounds the slab from both sides, from 0 to its extent.
      ConvexHull3<double> hull;
      const std::pair<Scalar3<double>, double> axes[] = {
          {a, slab.w}, {b, slab.h}, {c, slab.thickness}};
      for (const auto& [n, extent] : axes) {
        const double along = n.x * shift.x + n.y * shift.y + n.z * shift.z;
        hull.planes.push_back({n.x, n.y, n.z, -(along + extent)});
        hull.planes.push_back({-n.x, -n.y, -n.z, along});
      }
      hull.facePolygons(1e-8);
      const double eps = shift.x == 0 ? 1e-12 : 1e-8;
      for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE("plane " + std::to_string(k));
        const auto& polygon = (*hull.polygons())[k];
        ASSERT_EQ(polygon.size(), 4u);
        for (const auto& p : polygon) {
          EXPECT_NEAR(hull.planes[k].valueAt(p.x, p.y, p.z), 0, eps);
          // On one of the other planes of each axis as well.
          int on = 0;
          for (std::size_t m = 0; m < 6; ++m) {
            on += m != k && std::fabs(hull.planes[m].valueAt(p.x, p.y, p.z)) <= eps ? 1 : 0;
          }
          EXPECT_EQ(on, 2);
        }
      }
    }
  }
}

// Slabs whose sides are bevelled gently: a square and a smaller one above
// it, 2e-5 to 4e-5 higher, so that at every corner the normals of the top
// or bottom and two sides nearly lie in one plane (determinants 1e-8 to
// 1.4e-7). Such a corner is still fixed to about the planes' rounding over
// the sides' slope, since the normals' cross products shrink with the
// determinant; measured by the determinant alone, rounding at map
// coordinates seemed to move the corners farther than the faces are wide,
// and the top and two or three sides came out empty.
TEST(ConvexHull3, SlabsWithGentlyBevelledSidesKeepTheirFacesAtMapCoordinates) {
  for (const double thickness : {2e-5, 3.9e-5}) {
    const Solid slab{
        "bevelled slab",
        {{0, 0, 0},
         {0.5, 0, 0},
         {0.5, 0.5, 0},
         {0, 0.5, 0},
         {0.105, 0.105, thickness},
         {0.395, 0.105, thickness},
         {0.395, 0.395, thickness},
         {0.105, 0.395, thickness}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
    SCOPED_TRACE(thickness);
    {
      SCOPED_TRACE("origin");
      expectTrueFaces(slab, {0, 0, 0}, 1e-8, 1e-9);
    }
    {
      SCOPED_TRACE("map");
      expectTrueFaces(slab, {5e5, 6e6, 0}, 1e-8, 1e-4);
      expectTrueFaces(slab, {5e5, 6e6, 0}, 1e-6, 1e-4);
    }
  }
}

// Hulls of random points (their faces' planes normalised and rounded from
// the exact ones) with three faces whose normals differ by only 1e-5 to
// 1e-4: a flat tetrahedron and two clouds. The edges between such faces
// are so ill-conditioned that the corner the three share, clipped along
// each edge line on its own, came out 1e-7 to 1e-5 apart on two edges of
// one face, and that face got four corners.
TEST(ConvexHull3, ThreeNearlyParallelFacesShareOneCorner) {
  struct Case {
    const char* name;
    double tolerance;
    std::vector<HullPlane<double>> planes;
    std::vector<Scalar3<double>> points;
  };
  const Case cases[] = {
      {"flat tetrahedron 400 m across",
       1e-6,
       {{0.4000881093039203, 0.76882880427651001, 0.49883040655955035, 67.853993961677389},
        {-0.40021562469064176, -0.76879251282575067, -0.49878404743590926, -67.877639928391361},
        {0.40014366338372459, 0.76876466941957311, 0.49888468778472922, 67.848284291554577},
        {-0.40011438310604491, -0.76878534343708271, -0.498876313476593, -67.853513592896704}},
       {{-172.69486522674561, -42.933588981628418, 68.656095504760742},
        {171.10157680511475, -74.677624702453613, -158.16075038909912},
        {-30.298946380615234, -210.0107307434082, 211.92167186737061},
        {-160.16762351989746, -101.61393356323242, 149.05043029785156}}},
      {"eight points 12 m across",
       1e-8,
       {{0.20731142975122321, 0.9699871737177711, -0.12707027157252082, -5.0286397929851931},
        {0.1721735704672622, 0.98258898726957333, -0.069822229476785014, -4.9822965068352305},
        {-0.029951036495079405, 0.74474172172227804, 0.66668036069694392, -3.2066152651118487},
        {0.76528456944632262, 0.53346098991536672, 0.36022062684676137, -4.3928971991078045},
        {-0.68803203568945026, -0.17483113473318387, 0.70430532597229345, -1.8372703418673313},
        {-0.43186956914012981, 0.21439847235697998, -0.87608331242052084, -6.069052774460916},
        {-0.029956308062868739, 0.74473716267070456, 0.66668521668357927, -3.2066110726025299},
        {-0.029903693540391591, 0.74474484794472018, 0.66667899364869576, -3.2067545936897868},
        {-0.014854284603698652, -0.91005713686391299, 0.4142165591474698, -3.1086504260905312},
        {-0.092532589587412964, 0.12704412512284322, -0.98757152152946315, -4.9349859874692958},
        {0.51011995577263824, -0.70984166237802249, -0.48569789486359427, -3.1846452871136375},
        {0.85810049988069048, 0.39445163273702449, 0.32874221136873277, -4.6484066542859761}},
       {{-3.2764520645141602, 5.3604202270507812, -4.0005178451538086},
        {2.6336650848388672, 4.5945730209350586, -0.20440673828125},
        {3.5390090942382812, -0.80352973937988281, 5.8664045333862305},
        {-6.5022563934326172, 6.0506601333618164, -2.2414236068725586},
        {2.9618234634399414, 1.260228157043457, 3.5350980758666992},
        {5.8865985870361328, 3.2540693283081055, -5.1300363540649414},
        {-6.4743566513061523, -5.638707160949707, -5.1158437728881836},
        {5.4881076812744141, -2.3218202590942383, 2.6005315780639648}}},
      {"fourteen points 400 m across",
       1e-8,
       {{-0.93666828993086659, 0.34002595562195737, -0.083874096963012387, -200.609708475373},
        {-0.91767403737624442, 0.39646754553694258, 0.026226827133597856, -216.4200058227074},
        {0.93520388203214289, -0.29704559739865416, 0.19276309838266836, -159.65018525033528},
        {0.5563393510450988, 0.76253968280314521, 0.33018140260953038, -197.60757144565963},
        {-0.12555935836935439, -0.75226588363123748, 0.64678503990923397, -73.853533520912777},
        {-0.20972137568242863, 0.23850447582618101, 0.94822600660008693, -185.59935892309838},
        {-0.99754499418343556, -0.036976395235863671, 0.059470419327013253, -196.69631718228203},
        {-0.23164753101695432, -0.67570270531900789, 0.69983231948683478, -74.277909851748902},
        {0.090589098376916075, 0.18009069290999652, -0.97946973285674055, -132.44416820834886},
        {-0.29645615130031289, 0.75573615126853799, -0.5839320337351116, -140.6723687327594},
        {0.32108361307501188, 0.92099893802312693, -0.22060432809663638, -144.83906768070625},
        {0.22757259421655524, 0.79851102789449946, 0.55730678507660103, -200.10792589933774},
        {-0.013340678390009212, 0.48030882974891265, -0.87699797854118478, -132.88873120670007},
        {0.40652990334821965, 0.83694787330610154, -0.36640373231188683, -146.93410069136328},
        {-0.29645345748825364, 0.75572200252289345, -0.58395171242667665, -140.67211997245127},
        {-0.29648650635169416, 0.75572612400928596, -0.58392959938786149, -140.67538301961574},
        {0.24743302179773194, 0.94834435806602269, -0.19854439868298121, -145.33790433528523},
        {-0.25670467386701945, 0.7930590792079768, -0.55241289566828844, -143.81039616797111},
        {0.46620906158844166, -0.41440812919118186, -0.78161052535971476, -104.62830360113654},
        {0.8637110396446559, -0.16656135495708763, -0.47566853483366639, -130.9182197189013},
        {0.41184639834495707, -0.50995862500536171, -0.75519848050226368, -108.55013119628521},
        {0.022421504960908886, -0.15515760876628337, -0.98763525279184761, -153.18123107782128}},
       {{-154.08088684082031, 184.2206506729126, 75.741800308227539},
        {-107.65805816650391, 63.161816596984863, 52.452836990356445},
        {193.77953243255615, 99.699766159057617, 41.720593452453613},
        {18.317315101623535, 131.80630493164062, -79.61861515045166},
        {-66.122827529907227, -44.767820358276367, -149.56709575653076},
        {-140.5639762878418, 213.17317581176758, 111.02556896209717},
        {104.743971824646, 75.829634666442871, -111.59027290344238},
        {-205.95583820343018, -16.148093223571777, -157.23777675628662},
        {-198.42058944702148, -178.20994853973389, -131.60677433013916},
        {132.90714836120605, -114.90915107727051, 6.337554931640625},
        {146.04000377655029, 60.438593864440918, 212.83132171630859},
        {81.855854988098145, 153.90533542633057, 105.12104034423828},
        {-192.79203605651855, 91.016350746154785, 130.19991016387939},
        {-132.18226718902588, 83.620059013366699, -65.575133323669434}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvexHull3<double> hull;
    hull.planes = c.planes;
    hull.facePolygons(c.tolerance);
    // The planes are the exact ones rounded: the corners are the given
    // points to within far less than 1e-9 of their size.
    double size = 0;
    for (const auto& p : c.points)
      size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (std::size_t k = 0; k < c.planes.size(); ++k) {
      SCOPED_TRACE("face " + std::to_string(k));
      const auto& polygon = (*hull.polygons())[k];
      EXPECT_EQ(polygon.size(), 3u);
      std::vector<std::size_t> found;
      for (const auto& corner : polygon) {
        for (std::size_t m = 0; m < c.points.size(); ++m) {
          if (chebyshev(corner, c.points[m]) <= 1e-9 * size) found.push_back(m);
        }
      }
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found.size(), 3u);
      EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());
    }
  }
}

TEST(ConvexHull3, PlanesWithoutAFaceGetNoPolygon) {
  auto hull = unitCube<double>();
  const double r = std::sqrt(0.5);
  hull.addPlane({r, r, 0, -2 * r});  // x + y <= 2 touches along one edge
  hull.addPlane({1, 0, 0, -2});      // x <= 2 never touches
  hull.facePolygons(1e-6);
  const auto& polygons = *hull.polygons();
  ASSERT_EQ(polygons.size(), 8u);
  EXPECT_TRUE(polygons[6].empty());
  EXPECT_TRUE(polygons[7].empty());
  EXPECT_EQ(polygons[4].size(), 4u);
}

TEST(ConvexHull3, EdgeWalkStopsWhenTheVisitorSaysSo) {
  auto hull = unitCube<double>();
  int visits = 0;
  hull.forEachEdge(1e-6,
                   [&](std::size_t, std::size_t, const Line3<double>&, double tmin, double tmax) {
                     EXPECT_NEAR(tmax - tmin, 1, 1e-12);
                     return ++visits < 3;
                   });
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(hull.edges(), nullptr);  // walking does not build the cache
}

TEST(ConvexHull3, ContainsPoint) {
  ConvexHull3<float> whole;
  EXPECT_TRUE(whole.containsPoint({1e30f, -5, 3}, 0));

  ConvexHull3<float> empty;
  empty.planes.push_back(ConvexHull3<float>::kEmptyMarker);
  EXPECT_TRUE(empty.isEmptyRegion());
  EXPECT_FALSE(empty.containsPoint({0, 0, 0}, 1e-6f));

  auto cube = unitCube<float>();
  EXPECT_TRUE(cube.containsPoint({0.5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_TRUE(cube.containsPoint({1 + 0.5e-6f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(cube.containsPoint({1 + 1e-5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(cube.containsPoint({0.5f, -0.1f, 0.5f}, 1e-6f));
}

TEST(ConvexHull3, AddPlaneSkipsNearDuplicatesAndDropsCaches) {
  auto hull = unitCube<double>();
  hull.facePolygons(1e-6);
  ASSERT_NE(hull.polygons(), nullptr);
  hull.addPlane({1, 0, 0, -1 + 0.5e-9});
  EXPECT_EQ(hull.planes.size(), 6u);
  EXPECT_NE(hull.polygons(), nullptr);
  hull.addPlane({1, 0, 0, -1 + 2e-9});
  EXPECT_EQ(hull.planes.size(), 7u);
  EXPECT_EQ(hull.polygons(), nullptr);
  EXPECT_EQ(hull.edges(), nullptr);

  ConvexHull3<double> copy = unitCube<double>();
  copy.facePolygons(1e-6);
  ConvexHull3<double> second(copy);
  ASSERT_NE(second.polygons(), nullptr);
  EXPECT_NE(second.polygons(), copy.polygons());
  EXPECT_EQ((*second.polygons())[3].size(), 4u);
}

TEST(PlaneHelpers, RayAndSegmentParameters) {
  const HullPlane<float> x2{1, 0, 0, -2.0000005f};
  const LineSeg3<float> seg{{0, 0, 0}, {1, 0, 0}, 2};
  const float t = themath::planeSegmentParam(x2, seg, 1e-6f);
  EXPECT_FLOAT_EQ(t, 2.0000005f);
  EXPECT_TRUE(std::isnan(themath::planeSegmentParam(x2, seg, 0.0f)));
  EXPECT_TRUE(std::isnan(themath::planeSegmentParam(HullPlane<float>{1, 0, 0, 1}, seg, 1e-6f)));

  const Line3<float> parallel{{0, 0, 0}, {0, 1, 0}};
  EXPECT_TRUE(std::isnan(themath::planeRayParam(x2, parallel, 0.0f)));
  const Line3<float> slanted{{0, 0, 0}, {1e-7f, 1, 0}};
  EXPECT_FALSE(std::isnan(themath::planeRayParam(x2, slanted, 0.0f)));
  EXPECT_TRUE(std::isnan(themath::planeRayParam(x2, slanted, 1e-6f)));
}

TEST(PlaneHelpers, PlanePlaneIntersect) {
  Line3<float> line{};
  ASSERT_TRUE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, 0},
                                           HullPlane<float>{1, 0, 0, 0}, 1e-6f, line));
  EXPECT_EQ(line.direction.x, 0);
  EXPECT_EQ(line.direction.y, 1);
  EXPECT_EQ(line.direction.z, 0);
  EXPECT_EQ(line.point.x, 0);
  EXPECT_EQ(line.point.y, 0);
  EXPECT_EQ(line.point.z, 0);

  // z = 2 and x = 3 meet in the line (3, t, 2).
  ASSERT_TRUE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, -2},
                                           HullPlane<float>{1, 0, 0, -3}, 1e-6f, line));
  EXPECT_FLOAT_EQ(line.point.x, 3);
  EXPECT_FLOAT_EQ(line.point.y, 0);
  EXPECT_FLOAT_EQ(line.point.z, 2);

  EXPECT_FALSE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, 0},
                                            HullPlane<float>{0, 0, -1, 5}, 1e-6f, line));
}

}  // namespace
