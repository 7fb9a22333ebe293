// The memory a topology model takes per face, by record kind: a closed
// triangulated sphere built face by face through the operators (as
// bench_topology_growth builds it, in ring and in shuffled order), then
// walked.
//
// Each kind's figure is the bytes the allocator gives its blocks (the object
// heap's allocator is asked each block's usable size, so its size classes
// are counted), besides the object size alone: the records, the list nodes
// (one per item of the model's, regions', face uses', vertex uses' and
// vertices' lists), the use sets' places and directories, and the entries of
// the lists' and the faces' indexes. The whole is checked against the
// pages the build touched (the process's resident size before and after).
// The walk is not timed; the benchmark's time is the build's.
//
//   build/bench/bench/bench_topology_memory            # counters per kind
//   build/bench/bench/bench_topology_memory --table    # and the tables in markdown
//
// Run it alone, one case a process (--benchmark_filter=BM_SphereMemory/0 or
// /1) for the resident size: it is the process's, and a second build reuses
// pages.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "core/os/ObjectHeap.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

namespace {

using namespace nmt;

// The usable size of an object-heap block, asked of the allocator; the
// requested size rounded to the heap's alignment where the allocator is not
// at hand (a build whose blocks come from the global heap).
class BlockSizes {
 public:
  BlockSizes() {
    if (ObjectHeap::fromGlobalHeap()) return;
    // The object heap loaded the allocator already: this finds the same one.
    for (const char* name : {"libmimalloc.so.2", "libmimalloc.so"}) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
      if (library == nullptr) continue;
      usable_ = reinterpret_cast<size_t (*)(const void*)>(dlsym(library, "mi_usable_size"));
      if (usable_ != nullptr) break;
    }
  }
  bool exact() const { return usable_ != nullptr; }
  size_t of(const void* block, size_t size) const {
    if (usable_ != nullptr) return usable_(block);
    return (size + ObjectHeap::kAlignment - 1) & ~(ObjectHeap::kAlignment - 1);
  }

 private:
  size_t (*usable_)(const void*) = nullptr;
};

// A kind's count, object bytes and allocated bytes.
struct Tally {
  const char* name;
  int64_t count = 0;
  int64_t objectBytes = 0;
  int64_t blockBytes = 0;
  void add(int64_t bytes, int64_t block) {
    ++count;
    objectBytes += bytes;
    blockBytes += block;
  }
};

enum Kind {
  kRegions,
  kShells,
  kFaces,
  kFaceUses,
  kLoops,
  kEdges,
  kEdgeUses,
  kVertices,
  kVertexUses,
  kDisks,
  kLinks,
  kListNodes,
  kUseSetPlaces,
  kListIndexes,
  kFaceEdgeIndexes,
  kKinds
};

struct Census {
  std::vector<Tally> kinds{{"regions"},
                           {"shells"},
                           {"faces"},
                           {"face uses"},
                           {"loops"},
                           {"edges"},
                           {"edge uses"},
                           {"vertices"},
                           {"vertex uses"},
                           {"disks"},
                           {"links"},
                           {"list nodes"},
                           {"use-set places and directories"},
                           {"list indexes (entries and buckets)"},
                           {"faces' boundary-edge indexes"}};
  int64_t faces = 0;
  int64_t usedPlaces = 0;
  int64_t residentBytes = 0;
  bool exact = false;

  int64_t total() const {
    int64_t sum = 0;
    for (const Tally& t : kinds) sum += t.blockBytes;
    return sum;
  }
};

template <class T>
void addRecord(Census& census, const BlockSizes& sizes, Kind kind, const T* record) {
  census.kinds[kind].add(sizeof(T), static_cast<int64_t>(sizes.of(record, sizeof(T))));
}

template <class T>
void addList(Census& census, const BlockSizes& sizes, const TopList<T>& list) {
  // Records that are their own nodes are counted with their kind.
  if constexpr (!TopList<T>::kInRecord) {
    using Node = typename TopList<T>::Node;
    for (const auto* links = list.first(); links != list.head(); links = links->next) {
      const Node* node = static_cast<const Node*>(links);
      census.kinds[kListNodes].add(sizeof(Node),
                                   static_cast<int64_t>(sizes.of(node, sizeof(Node))));
    }
  }
  const size_t index = list.indexBytes();
  if (index != 0)
    census.kinds[kListIndexes].add(static_cast<int64_t>(index), static_cast<int64_t>(index));
}

// Counted by place (a directory's bytes added to its set's places).
template <class T>
void addUseSet(Census& census, const UseSet<T>& set) {
  const auto bytes = static_cast<int64_t>(set.roomBytes());
  Tally& t = census.kinds[kUseSetPlaces];
  t.count += static_cast<int64_t>(set.capacity());
  t.objectBytes += bytes;
  t.blockBytes += bytes;
  census.usedPlaces += static_cast<int64_t>(set.size());
}

// Every record reached from the model's lists, once.
Census census(const TopModel& model) {
  const BlockSizes sizes;
  Census c;
  c.exact = sizes.exact();
  c.faces = model.faces.count();
  addList(c, sizes, model.regions);
  addList(c, sizes, model.faces);
  addList(c, sizes, model.edges);
  addList(c, sizes, model.vertices);
  addList(c, sizes, model.listeners);
  for (TopRegion* region : model.regions) {
    addRecord(c, sizes, kRegions, region);
    addList(c, sizes, region->shells);
    for (Shell* shell : region->shells) {
      addRecord(c, sizes, kShells, shell);
      addUseSet(c, shell->vertexUses);
      addUseSet(c, shell->edgeUses);
      addUseSet(c, shell->faceUses);
      for (EdgeUse* use : shell->edgeUses) addRecord(c, sizes, kEdgeUses, use);
      for (FaceUse* use : shell->faceUses) {
        addRecord(c, sizes, kFaceUses, use);
        addList(c, sizes, use->loops);
        for (Loop* loop : use->loops) addRecord(c, sizes, kLoops, loop);
      }
      for (VertexUse* use : shell->vertexUses) {
        addRecord(c, sizes, kVertexUses, use);
        addList(c, sizes, use->disks);
        for (Disk* disk : use->disks) {
          addRecord(c, sizes, kDisks, disk);
          const Link* link = disk->firstLink;
          do {
            addRecord(c, sizes, kLinks, link);
            link = link->diskNext;
          } while (link != disk->firstLink);
        }
      }
    }
  }
  for (TopFace* face : model.faces) {
    addRecord(c, sizes, kFaces, face);
    const size_t index = face->edgeIndex.memoryBytes();
    if (index != 0)
      c.kinds[kFaceEdgeIndexes].add(static_cast<int64_t>(index), static_cast<int64_t>(index));
  }
  for (TopEdge* edge : model.edges) addRecord(c, sizes, kEdges, edge);
  for (TopVertex* vertex : model.vertices) {
    addRecord(c, sizes, kVertices, vertex);
    addList(c, sizes, vertex->uses);
  }
  return c;
}

int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

Census last;

bool printTables = false;
void printTable(const Census& c, const char* order);

// The sphere of about 10^5 faces of bench_topology_growth; argument 0 is 0
// for its ring order, 1 for its shuffled order.
void BM_SphereMemory(benchmark::State& state) {
  topotest::SphereMesh sphere = topotest::latitudeSphere(158, 316);
  if (state.range(0) != 0) {
    std::mt19937 rng(2026);
    std::shuffle(sphere.triangles.begin(), sphere.triangles.end(), rng);
  }
  for (auto _ : state) {
    state.PauseTiming();
    nmt::TopRegion* region = nullptr;
    nmt::TopModel* model = topotest::createdModel(region);
    topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
    const int64_t before = residentBytes();
    state.ResumeTiming();
    for (size_t i = 0; i < sphere.triangles.size(); ++i) build.add(i, sphere.triangles[i]);
    state.PauseTiming();
    last = census(*model);
    last.residentBytes = residentBytes() - before;
    nmt::TopModel::deleteKeepingRoom(model);
    state.ResumeTiming();
  }
  const double faces = static_cast<double>(last.faces);
  for (const Tally& t : last.kinds) {
    std::string name = t.name;
    for (char& ch : name) {
      if (ch == ' ' || ch == '\'' || ch == '(' || ch == ')' || ch == ',' || ch == '-') ch = '_';
    }
    state.counters[name] = static_cast<double>(t.blockBytes) / faces;
  }
  state.counters["faces"] = faces;
  state.counters["total_per_face"] = static_cast<double>(last.total()) / faces;
  // Only meaningful for the first build in a process: later ones reuse pages.
  state.counters["resident_per_face"] = static_cast<double>(last.residentBytes) / faces;
  if (printTables) printTable(last, state.range(0) != 0 ? "shuffled" : "ring order");
}

void printTable(const Census& c, const char* order) {
  const double faces = static_cast<double>(c.faces);
  std::printf("\n%lld faces, %s; block sizes %s\n\n", static_cast<long long>(c.faces), order,
              c.exact ? "asked of the allocator" : "rounded to the heap's alignment");
  std::printf("| kind | count per face | bytes each (object / block) | bytes per face |\n");
  std::printf("|---|---|---|---|\n");
  for (const Tally& t : c.kinds) {
    if (t.count == 0) {
      std::printf("| %s | 0 | | 0 |\n", t.name);
      continue;
    }
    std::printf("| %s | %.3g | %.0f / %.0f | %.0f |\n", t.name, t.count / faces,
                static_cast<double>(t.objectBytes) / t.count,
                static_cast<double>(t.blockBytes) / t.count, t.blockBytes / faces);
  }
  std::printf("| total | | | %.0f |\n", c.total() / faces);
  std::printf("\nuse-set places held: %.2f per face, of %.2f made\n", c.usedPlaces / faces,
              c.kinds[kUseSetPlaces].count / faces);
  std::printf(
      "\nresident size grown by the build: %.0f bytes per face (the first build in a "
      "process; later ones reuse pages)\n\n",
      c.residentBytes / faces);
}

BENCHMARK(BM_SphereMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0)
      printTables = true;
    else
      args.push_back(argv[i]);
  }
  return runBenchmarks(static_cast<int>(args.size()), args.data());
}
