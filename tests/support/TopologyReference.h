#pragma once

// The plain connectivity test that linksConnected must agree with: one
// depth-first search from `from` over the whole reachable boundary, asking
// at each link whether it is `to`, shares `to`'s vertex use or edge use, or
// lies on a loop of `to`'s face use. Its cost grows with the shell; tests
// compare answers with it and the growth benchmark times it beside the
// two-sided search.

#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "nmt/Topology.h"
#include "themath/Point3d.h"

namespace topotest {

inline bool linksConnectedWholeWalk(nmt::Link* from, nmt::Link* to) {
  using namespace nmt;
  std::unordered_set<const Link*> links;
  std::unordered_set<const VertexUse*> vertexUses;
  std::unordered_set<const FaceUse*> faceUses;
  std::vector<Link*> stack{from};
  while (!stack.empty()) {
    Link* r = stack.back();
    stack.pop_back();
    if (!links.insert(r).second) continue;
    if (r == to || r->disk->vertexUse == to->disk->vertexUse ||
        (r->edgeUse != nullptr && r->edgeUse == to->edgeUse) ||
        (r->loop != nullptr && to->loop != nullptr && r->loop->faceUse == to->loop->faceUse))
      return true;
    stack.push_back(r->diskNext);
    stack.push_back(r->loopNext);
    if (vertexUses.insert(r->disk->vertexUse).second) {
      for (Disk* d : r->disk->vertexUse->disks) stack.push_back(d->firstLink);
    }
    if (r->loop != nullptr && faceUses.insert(r->loop->faceUse).second) {
      for (Loop* l : r->loop->faceUse->loops) stack.push_back(l->firstLink);
    }
  }
  return false;
}

// A triangulated sphere of latitude rings around the z axis: the poles and
// rings - 1 rings of `around` points; 2 * around * (rings - 1) triangles,
// ordered from the north pole down, so that the first i triangles are always
// a disk grown one triangle at a time.
struct SphereMesh {
  std::vector<Point3d> points;
  std::vector<std::array<int, 3>> triangles;
};

inline SphereMesh latitudeSphere(int rings, int around) {
  SphereMesh m;
  const double pi = 3.14159265358979323846;
  m.points.push_back(Point3d(0, 0, 1));
  for (int r = 1; r < rings; ++r) {
    const double theta = pi * r / rings;
    for (int a = 0; a < around; ++a) {
      const double phi = 2 * pi * a / around;
      m.points.push_back(Point3d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                 std::cos(theta)));
    }
  }
  m.points.push_back(Point3d(0, 0, -1));
  const int south = static_cast<int>(m.points.size()) - 1;
  auto ring = [&](int r, int a) { return 1 + (r - 1) * around + (a % around); };
  for (int a = 0; a < around; ++a) m.triangles.push_back({0, ring(1, a), ring(1, a + 1)});
  for (int r = 1; r + 1 < rings; ++r) {
    for (int a = 0; a < around; ++a) {
      m.triangles.push_back({ring(r, a), ring(r + 1, a), ring(r + 1, a + 1)});
      m.triangles.push_back({ring(r, a), ring(r + 1, a + 1), ring(r, a + 1)});
    }
  }
  for (int a = 0; a < around; ++a)
    m.triangles.push_back({ring(rings - 1, a), south, ring(rings - 1, a + 1)});
  return m;
}

}  // namespace topotest
