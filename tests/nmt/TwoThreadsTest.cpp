// Two models on two threads at once: each thread builds its own model
// through the operators, writes it to an object file and reads it back,
// edits the copy and frees both. The models share no record, but every
// record kind counts its identifiers and live records process-wide, and
// every null geometry handle of every model names one process-wide rep. The
// tsan preset runs this test under the thread sanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "EulerOpsSupport.h"
#include "NmtFileSupport.h"
#include "geom/PlanarSurface.h"
#include "nmt/TopologyAudit.h"
#include "objdb/ObjectFileIO.h"
#include "support/OperatorMeshBuild.h"
#include "support/TempDir.h"
#include "support/TopologyChecker.h"

using namespace nmt;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace twothreads_cases {

// What one thread did, checked on the main thread once both have ended.
struct Outcome {
  std::string fault;
  std::vector<int32_t> vertexIds, edgeIds, linkIds;
  int64_t faces = 0;
};

// A closed octahedron (its inside a region of its own) beside an open strip
// of triangles, every face on a plane shared through one rep, edges without
// curves (null handles).
TopModel* buildModel(int strip) {
  TopRegion* region = nullptr;
  TopModel* model = topotest::createdModel(region);
  std::vector<std::array<int, 3>> triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                               {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  const int first = 6;
  for (int i = 0; i < strip; ++i)
    triangles.push_back(i % 2 == 0 ? std::array<int, 3>{first + i, first + i + 1, first + i + 2}
                                   : std::array<int, 3>{first + i + 1, first + i, first + i + 2});
  topotest::OperatorMeshBuild build(*model, region, static_cast<size_t>(first + strip + 2),
                                    triangles);
  for (size_t i = 0; i < triangles.size(); ++i) build.add(i, triangles[i]);
  const db_SmartPtr<Surface> plane(
      new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)));
  for (TopFace* face : model->faces) face->setSurface(plane);
  return model;
}

template <class T>
void collectIds(const TopList<T>& list, std::vector<int32_t>& out) {
  for (T* item : list) out.push_back(item->id);
}

void collectLinkIds(const TopModel& model, std::vector<int32_t>& out) {
  for (TopVertex* v : model.vertices) {
    for (VertexUse* u : v->uses) {
      for (Disk* d : u->disks) {
        const Link* l = d->firstLink;
        do {
          out.push_back(l->id);
          l = l->diskNext;
        } while (l != d->firstLink);
      }
    }
  }
}

// Builds, writes, reads, edits and frees, a few rounds; the identifiers of
// every model built are kept for the check across threads.
void run(const std::string& path, int strip, Outcome& outcome) {
  for (int round = 0; round < 3 && outcome.fault.empty(); ++round) {
    TopModel* model = buildModel(strip);
    collectIds(model->vertices, outcome.vertexIds);
    collectIds(model->edges, outcome.edgeIds);
    collectLinkIds(*model, outcome.linkIds);
    const std::vector<std::string> built = eulertest::structure(*model);
    writeObjectFile(path.c_str(), model, db_FileForm::Binary);
    TopModel* read = topotest::readModel(path, db_FileForm::Binary);
    if (read == nullptr || eulertest::structure(*read) != built) {
      outcome.fault = "the model read back differs from the one written";
    } else {
      // Edits: every edge split and joined again, then a face of the
      // octahedron killed, which opens its inside.
      std::vector<TopEdge*> edges(read->edges.begin(), read->edges.end());
      for (TopEdge* edge : edges) {
        TopEdge* made = nullptr;
        TopVertex* middle = nullptr;
        TopVertex* end = edge->startVertex();
        if (read->splitEdge(edge, end, made, middle) != 0 || read->joinEdges(made, end) != 0) {
          outcome.fault = "an edge did not split and join";
          break;
        }
      }
      if (outcome.fault.empty() && read->k_f(read->faces.front(), 1) != 0)
        outcome.fault = "a face was not killed";
      const std::string audit = findTopologyFault(*read);
      if (outcome.fault.empty() && !audit.empty()) outcome.fault = audit;
      outcome.faces += read->faces.count();
    }
    if (read != nullptr) TopModel::deleteAll(read);
    TopModel::deleteAll(model);
  }
}

TEST(TwoThreads, TwoModelsBuiltReadAndEditedAtOnceStayApart) {
  TempDir dir;
  const ObjectRep* nullCurve = db_SmartPtr<Curve3d>::nullRep();
  const ObjectRep* nullSurface = db_SmartPtr<Surface>::nullRep();
  const int32_t nullCurves = nullCurve->count(), nullSurfaces = nullSurface->count();
  const std::vector<int32_t> live = eulertest::liveRecords();

  std::array<Outcome, 2> outcomes;
  std::thread other(run, dir.file("other.obj"), 40, std::ref(outcomes[1]));
  run(dir.file("this.obj"), 30, outcomes[0]);
  other.join();

  for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.fault, "");
  EXPECT_GT(outcomes[0].faces, 0);
  EXPECT_GT(outcomes[1].faces, 0);
  // Identifiers are given once in the process, whichever thread asks.
  const auto overlap = [](std::vector<int32_t> a, std::vector<int32_t> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<int32_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both.size();
  };
  EXPECT_EQ(overlap(outcomes[0].vertexIds, outcomes[1].vertexIds), 0u);
  EXPECT_EQ(overlap(outcomes[0].edgeIds, outcomes[1].edgeIds), 0u);
  EXPECT_EQ(overlap(outcomes[0].linkIds, outcomes[1].linkIds), 0u);
  EXPECT_EQ(eulertest::liveRecords(), live) << "every record made on either thread was counted "
                                               "and freed";
  EXPECT_EQ(nullCurve->count(), nullCurves);
  EXPECT_EQ(nullSurface->count(), nullSurfaces);
}

}  // namespace twothreads_cases
