#pragma once

// Small topology models built record by record for the tests of the
// topology records, cursors and files: isolated vertices, wire edges,
// polygon faces (one loop on each side, every corner paired with its mate)
// and vertices on faces. Models own nothing, so deleteModel frees every
// record reachable from one.

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "nmt/Topology.h"

namespace topotest {

inline nmt::TopModel* newModel() {
  auto* model = new nmt::TopModel;
  auto* outer = new nmt::TopRegion;
  model->regions.append(outer);
  model->setOuterRegion(outer);
  return model;
}

// An isolated vertex in a shell of its own: one use, one disk, one link.
inline nmt::TopVertex* addIsolatedVertex(nmt::TopModel& model, nmt::TopRegion& region,
                                         const Point3d& at) {
  using namespace nmt;
  auto* vertex = new TopVertex;
  auto* shell = new Shell;
  auto* use = new VertexUse;
  auto* disk = new Disk;
  auto* link = new Link;
  vertex->setPosition(at);
  disk->setFirstLink(link);
  use->addDisk(disk);
  shell->addVertexUse(use, false);
  region.addShell(shell);
  vertex->addUse(use);
  model.vertices.append(vertex);
  return vertex;
}

// A wire edge between two isolated vertices; the shell of `to` joins that of `from`.
inline nmt::TopEdge* addWireEdge(nmt::TopModel& model, nmt::TopVertex& from, nmt::TopVertex& to) {
  using namespace nmt;
  VertexUse* a = from.uses.front();
  VertexUse* b = to.uses.front();
  Link* q = a->disks.front()->firstLink;
  Link* r = b->disks.front()->firstLink;
  auto* use = new EdgeUse;
  auto* edge = new TopEdge;
  edge->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(from.position, to.position));
  loopSplice(q, r);
  use->setLinks(q, r);
  edge->setFirstUse(use);
  Shell* keep = a->shell;
  Shell* gone = b->shell;
  if (gone != keep) {
    keep->addVertexUse(b, true);
    gone->region->removeShell(gone);
    delete gone;
  }
  keep->addEdgeUse(use, false);
  model.edges.append(edge);
  return edge;
}

// A planar polygon face with fresh vertices at the points, in one new shell
// of region: side 0 runs through the points in order, side 1 backwards; each
// vertex has one use with one disk holding its two corners, paired as mates.
// Edge i runs from point i to point i + 1 and carries a parameter-space curve
// on the face's surface for both sides; the face's edge index holds them all.
inline nmt::TopFace* addPolygonFace(nmt::TopModel& model, nmt::TopRegion& region,
                                    const std::vector<Point3d>& points) {
  using namespace nmt;
  const size_t n = points.size();
  auto* shell = new Shell;
  region.addShell(shell);
  auto* face = new TopFace;
  face->setSurface(
      db_SmartPtr<Surface>(new PlanarSurface(points[0], points[1] - points[0], Vector(0, 0, 1))));
  auto* side0 = new FaceUse;
  auto* side1 = new FaceUse;
  face->setUses(side0, side1);
  shell->addFaceUse(side0, false);
  shell->addFaceUse(side1, false);
  std::vector<TopVertex*> vertices(n);
  std::vector<Link*> l0(n), l1(n);
  for (size_t i = 0; i < n; ++i) {
    vertices[i] = new TopVertex;
    vertices[i]->setPosition(points[i]);
    model.vertices.append(vertices[i]);
    auto* use = new VertexUse;
    auto* disk = new Disk;
    l0[i] = new Link;
    l1[i] = new Link;
    diskSplice(l0[i], l1[i]);
    disk->setFirstLink(l0[i]);
    l1[i]->disk = disk;
    use->addDisk(disk);
    shell->addVertexUse(use, false);
    vertices[i]->addUse(use);
    pairMates(l0[i], l1[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n;
    l0[i]->loopNext = l0[next];
    l1[next]->loopNext = l1[i];
  }
  auto* loop0 = new Loop;
  auto* loop1 = new Loop;
  side0->addLoop(loop0);
  side1->addLoop(loop1);
  loop0->setFirstLink(l0[0]);
  loop1->setFirstLink(l1[0]);
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n;
    auto* use = new EdgeUse;
    auto* edge = new TopEdge;
    edge->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(points[i], points[next]));
    // Corner l1[i] arrives at point i along the edge, corner l0[next] at point next.
    use->setLinks(l1[i], l0[next]);
    edge->setFirstUse(use);
    edge->setCurve2d(
        face, 2,
        db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(points[i].x, points[i].y),
                                               Point2d(points[next].x, points[next].y))));
    shell->addEdgeUse(use, false);
    model.edges.append(edge);
  }
  face->rebuildEdgeIndex();
  model.faces.append(face);
  return face;
}

// Two triangles (a, b, c) and (b, a, d) sharing the edge a-b, in one shell
// of region: the edge has two uses, which the walk around it visits in turn
// through the disk at b. Answers the shared edge.
inline nmt::TopEdge* addBook(nmt::TopModel& model, nmt::TopRegion& region, const Point3d& a,
                             const Point3d& b, const Point3d& c, const Point3d& d) {
  using namespace nmt;
  auto* shell = new Shell;
  region.addShell(shell);
  std::vector<TopVertex*> v;
  std::vector<Disk*> disks;
  for (const Point3d& p : {a, b, c, d}) {
    auto* vertex = new TopVertex;
    vertex->setPosition(p);
    auto* use = new VertexUse;
    auto* disk = new Disk;
    use->addDisk(disk);
    shell->addVertexUse(use, false);
    vertex->addUse(use);
    model.vertices.append(vertex);
    v.push_back(vertex);
    disks.push_back(disk);
  }
  enum { A, B, C, D };
  // Corners, named by face, side and vertex: f0a is face F's side-0 corner at a.
  auto corner = [&](int at) {
    auto* l = new Link;
    l->disk = disks[at];
    return l;
  };
  Link *f0a = corner(A), *f0b = corner(B), *f0c = corner(C);
  Link *f1a = corner(A), *f1b = corner(B), *f1c = corner(C);
  Link *g0a = corner(A), *g0b = corner(B), *g0d = corner(D);
  Link *g1a = corner(A), *g1b = corner(B), *g1d = corner(D);
  auto ring = [](std::vector<Link*> links, Link* Link::*next) {
    for (size_t i = 0; i < links.size(); ++i) links[i]->*next = links[(i + 1) % links.size()];
  };
  // F side 0 runs a, b, c; side 1 backwards. G side 0 runs b, a, d; side 1 backwards.
  ring({f0a, f0b, f0c}, &Link::loopNext);
  ring({f1a, f1c, f1b}, &Link::loopNext);
  ring({g0b, g0a, g0d}, &Link::loopNext);
  ring({g1b, g1d, g1a}, &Link::loopNext);
  ring({f0a, f1a, g1a, g0a}, &Link::diskNext);
  ring({f0b, g0b, g1b, f1b}, &Link::diskNext);
  ring({f0c, f1c}, &Link::diskNext);
  ring({g0d, g1d}, &Link::diskNext);
  disks[A]->firstLink = f0a;
  disks[B]->firstLink = f0b;
  disks[C]->firstLink = f0c;
  disks[D]->firstLink = g0d;
  for (auto [x, y] :
       {std::pair{f0a, f1a}, {f0b, f1b}, {f0c, f1c}, {g0a, g1a}, {g0b, g1b}, {g0d, g1d}})
    pairMates(x, y);
  auto makeFace = [&](Link* side0, Link* side1) {
    auto* face = new TopFace;
    const Point3d& o = topVertexOfUse(side0)->position;
    face->setSurface(db_SmartPtr<Surface>(
        new PlanarSurface(o, topVertexOfUse(side0->loopNext)->position - o, Vector(0, 0, 1))));
    auto* use0 = new FaceUse;
    auto* use1 = new FaceUse;
    face->setUses(use0, use1);
    shell->addFaceUse(use0, false);
    shell->addFaceUse(use1, false);
    auto* loop0 = new Loop;
    auto* loop1 = new Loop;
    use0->addLoop(loop0);
    use1->addLoop(loop1);
    loop0->setFirstLink(side0);
    loop1->setFirstLink(side1);
    model.faces.append(face);
  };
  makeFace(f0a, f1a);
  makeFace(g0a, g1a);
  // Each use: link1 at the edge's start, link2 at its end.
  auto makeEdge = [&](std::vector<std::pair<Link*, Link*>> uses) {
    auto* edge = new TopEdge;
    edge->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(topVertexOfUse(uses[0].first)->position,
                                                         topVertexOfUse(uses[0].second)->position));
    for (auto [start, end] : uses) {
      auto* use = new EdgeUse;
      use->setLinks(start, end);
      use->edge = edge;
      shell->addEdgeUse(use, false);
      if (edge->firstUse == nullptr) edge->setFirstUse(use);
    }
    model.edges.append(edge);
    return edge;
  };
  // Across the shared edge one use joins the side-1 corners of the two
  // faces and one their side-0 corners, so each link's twin is the next
  // link around its disk followed along its loop.
  TopEdge* shared = makeEdge({{f1a, g1b}, {g0a, f0b}});
  makeEdge({{f1b, f0c}});
  makeEdge({{f1c, f0a}});
  makeEdge({{g1a, g0d}});
  makeEdge({{g1d, g0b}});
  return shared;
}

// A vertex lying on a face: a vertex-only loop on each side, paired as mates.
inline nmt::TopVertex* addVertexOnFace(nmt::TopModel& model, nmt::TopFace& face,
                                       const Point3d& at) {
  using namespace nmt;
  auto* vertex = new TopVertex;
  vertex->setPosition(at);
  Link* corners[2];
  for (int side = 0; side < 2; ++side) {
    FaceUse* faceUse = face.use(side);
    auto* link = new Link;
    auto* loop = new Loop;
    loop->setFirstLink(link);
    faceUse->addLoop(loop);
    auto* disk = new Disk;
    disk->setFirstLink(link);
    auto* use = new VertexUse;
    use->addDisk(disk);
    faceUse->shell->addVertexUse(use, false);
    vertex->addUse(use);
    corners[side] = link;
  }
  pairMates(corners[0], corners[1]);
  model.vertices.append(vertex);
  return vertex;
}

// An oriented triangulated surface with fresh vertices at the points used, as
// the face operator leaves it: each triangle (a, b, c) a face whose side 0
// runs a, b, c; across an edge shared by two triangles one edge use joins
// their side-0 corners and one their side-1 corners, and a border edge has
// one use that turns from side 0 to side 1; the corners around a vertex on
// one sheet form a disk, each disk with a vertex use of its own. Each
// connected part is a shell of region, except that a closed first part's
// inner side is a shell in a new region. Faces carry no surface and
// edges straight curves. Answers the faces in triangle order. The surface
// may have several parts and vertices where parts touch (a disk each).
inline std::vector<nmt::TopFace*> addTriangleSurface(
    nmt::TopModel& model, nmt::TopRegion& region, const std::vector<Point3d>& points,
    const std::vector<std::array<int, 3>>& triangles) {
  using namespace nmt;
  // A vertex for each point a triangle uses.
  std::vector<TopVertex*> vertices(points.size());
  for (const auto& t : triangles) {
    for (int i : t) {
      if (vertices[i] != nullptr) continue;
      vertices[i] = new TopVertex;
      vertices[i]->setPosition(points[i]);
      model.vertices.append(vertices[i]);
    }
  }
  const size_t n = triangles.size();
  // Corner k of face f on side s: corners[(f * 3 + k) * 2 + s].
  std::vector<Link*> corners(n * 6);
  auto at = [&](size_t f, int k, int side) { return corners[(f * 3 + (k + 3) % 3) * 2 + side]; };
  std::vector<TopFace*> faces(n);
  std::unordered_map<const Link*, Link*> loopPrev;
  for (size_t f = 0; f < n; ++f) {
    for (int k = 0; k < 3; ++k) {
      for (int side = 0; side < 2; ++side) corners[(f * 3 + k) * 2 + side] = new Link;
      pairMates(at(f, k, 0), at(f, k, 1));
    }
    for (int k = 0; k < 3; ++k) {
      at(f, k, 0)->loopNext = at(f, k + 1, 0);
      at(f, k, 1)->loopNext = at(f, k - 1, 1);
      loopPrev[at(f, k + 1, 0)] = at(f, k, 0);
      loopPrev[at(f, k - 1, 1)] = at(f, k, 1);
    }
    auto* face = new TopFace;
    auto* use0 = new FaceUse;
    auto* use1 = new FaceUse;
    face->setUses(use0, use1);
    auto* loop0 = new Loop;
    auto* loop1 = new Loop;
    use0->addLoop(loop0);
    use1->addLoop(loop1);
    loop0->setFirstLink(at(f, 0, 0));
    loop1->setFirstLink(at(f, 0, 1));
    faces[f] = face;
    model.faces.append(face);
  }
  // The triangles along each edge, by its direction in them.
  std::map<std::pair<int, int>, std::vector<std::pair<size_t, int>>> along;
  for (size_t f = 0; f < n; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int a = triangles[f][k], b = triangles[f][(k + 1) % 3];
      along[{std::min(a, b), std::max(a, b)}].push_back({f, k});
    }
  }
  std::vector<EdgeUse*> edgeUses;
  for (const auto& [key, sides] : along) {
    auto* edge = new TopEdge;
    const auto [f, k] = sides[0];
    const int a = triangles[f][k], b = triangles[f][(k + 1) % 3];
    edge->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(points[a], points[b]));
    auto addUse = [&](Link* start, Link* end) {
      auto* use = new EdgeUse;
      use->setLinks(start, end);
      if (edge->firstUse == nullptr) edge->setFirstUse(use);
      use->edge = edge;
      edgeUses.push_back(use);
    };
    // F runs a to b; G, when there is one, b to a. Each use starts at a.
    if (sides.size() == 1) {
      addUse(at(f, k, 1), at(f, k + 1, 0));
    } else {
      const auto [g, j] = sides[1];
      addUse(at(f, k, 1), at(g, j, 1));
      addUse(at(g, j + 1, 0), at(f, k + 1, 0));
    }
    model.edges.append(edge);
  }
  // Around a vertex, a corner's next is the corner whose loop leads on to the
  // far end of the corner's edge use.
  for (Link* l : corners) {
    Link* twin = l->edgeUse->link1 == l ? l->edgeUse->link2 : l->edgeUse->link1;
    l->diskNext = loopPrev[twin];
  }
  for (size_t f = 0; f < n; ++f) {
    for (int k = 0; k < 3; ++k) {
      for (int side = 0; side < 2; ++side) {
        Link* l = at(f, k, side);
        if (l->disk != nullptr) continue;
        auto* disk = new Disk;
        disk->adoptRing(l, nullptr);
        auto* use = new VertexUse;
        use->addDisk(disk);
        vertices[triangles[f][k]]->addUse(use);
      }
    }
  }
  // One shell per connected part; the inner side of the first face, when it
  // is not reached from its outer side, bounds a region of its own.
  for (size_t f = 0; f < n; ++f) {
    for (int side = 0; side < 2; ++side) {
      Link* l = at(f, 0, side);
      if (l->disk->vertexUse->shell != nullptr) continue;
      auto* shell = new Shell;
      if (f == 0 && side == 1) {
        auto* enclosed = new TopRegion;
        model.regions.append(enclosed);
        enclosed->addShell(shell);
      } else {
        region.addShell(shell);
      }
      shell->rebuild(l);
    }
  }
  return faces;
}

// Frees a model and every record reachable from it (a test's own models only).
inline void deleteModel(nmt::TopModel* model) {
  using namespace nmt;
  std::unordered_set<db_Persistent*> all;
  for (TopRegion* region : model->regions) {
    all.insert(region);
    for (Shell* shell : region->shells) {
      all.insert(shell);
      for (VertexUse* use : shell->vertexUses) {
        all.insert(use);
        for (Disk* disk : use->disks) {
          all.insert(disk);
          Link* l = disk->firstLink;
          do {
            all.insert(l);
            l = l->diskNext;
          } while (l != disk->firstLink);
        }
      }
      for (EdgeUse* use : shell->edgeUses) all.insert(use);
      for (FaceUse* use : shell->faceUses) {
        all.insert(use);
        for (Loop* loop : use->loops) all.insert(loop);
      }
    }
  }
  for (TopVertex* v : model->vertices) all.insert(v);
  for (TopEdge* e : model->edges) all.insert(e);
  for (TopFace* f : model->faces) all.insert(f);
  for (db_Persistent* record : all) delete record;
  delete model;
}

struct ModelDeleter {
  void operator()(nmt::TopModel* model) const { deleteModel(model); }
};
using ModelPtr = std::unique_ptr<nmt::TopModel, ModelDeleter>;

}  // namespace topotest
