// Writing and reading a graph of attribute sets through binary and text object
// files, side by side with the same data in a Boost.Serialization binary
// archive and a cereal binary archive.
//
// The graph: one global set and N sets whose parent it is, each holding 20
// attributes (12 doubles, 6 ints, 2 strings from a small pool) with values that
// differ from set to set, so no two sets share a buffer. Every benchmark writes
// or reads a whole file. Compare times (or items_per_second, sets per second),
// not bytes per second: the forms store the same data in files of different
// sizes (file_MB), and a larger file is not more work done for the caller.
// The repetitions of all forms are interleaved in one run (see BenchMain.h);
// each figure is the best of them.

#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "ResidentMemory.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"

namespace {

constexpr int kAttributes = 20;
constexpr int kDoubles = 12;
constexpr int kInts = 6;

// One run's files: a number drawn once keeps parallel runs apart. They lie in
// memory (/dev/shm) where it can be written: on a disk, the kernel writes the
// dirty pages back while later cases run and stalls whichever case writes
// when too many are dirty, and a file truncated and written again is flushed
// when it closes, so a write's time would depend on the cases before it
// (from 0.8 to 1.6 times cereal's from one run to the next). In memory every
// form only copies its bytes into the file's pages.
std::filesystem::path scratchFolder() {
  std::error_code error;
  const std::filesystem::path shm("/dev/shm");
  if (std::filesystem::is_directory(shm, error)) {
    const std::filesystem::path probe = shm / "bench_attributes_probe";
    if (std::ofstream(probe).good()) {
      std::filesystem::remove(probe, error);
      return shm;
    }
  }
  return std::filesystem::temp_directory_path();
}

std::string scratchPath(const char* name) {
  static const std::string run = std::to_string(std::random_device()());
  static const std::filesystem::path folder = scratchFolder();
  return (folder / ("bench_attributes_" + run + "_" + name)).string();
}

// --- The graph as attribute sets -------------------------------------------

struct SetGraph {
  std::unique_ptr<AttributeSet> global;
  std::vector<AttributeSet*> sets;

  SetGraph() = default;
  SetGraph(const SetGraph&) = delete;
  ~SetGraph() {
    for (AttributeSet* set : sets) delete set;
  }
};

std::vector<util_String> attributeNames() {
  std::vector<util_String> names;
  for (int k = 0; k < kAttributes; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "PARAM_%02d", k);
    names.emplace_back(text);
  }
  return names;
}

std::vector<util_String> textPool() {
  std::vector<util_String> pool;
  for (const char* text : {"ROCK1", "ROCK2", "SAND", "SHALE", "CLAY", "GRANITE", "TUFF", "CAP"})
    pool.emplace_back(text);
  return pool;
}

double doubleValue(int64_t set, int k) {
  return static_cast<double>(set) * 0.001 + k * 0.25;
}
int intValue(int64_t set, int k) {
  return static_cast<int>(set * 7 + k);
}

SetGraph& setGraph(int64_t n) {
  static std::map<int64_t, std::unique_ptr<SetGraph>> graphs;
  auto& graph = graphs[n];
  if (graph) return *graph;
  registerObjdbCreators();
  registerAttributeCreators();
  graph = std::make_unique<SetGraph>();
  graph->global = std::make_unique<AttributeSet>();
  graph->global->addDouble("GLOBAL", 1.0);
  const auto names = attributeNames();
  const auto pool = textPool();
  graph->sets.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    auto* set = new AttributeSet(graph->global.get());
    set->beginMod();
    for (int k = 0; k < kAttributes; ++k) {
      Attribute* attribute;
      if (k < kDoubles) {
        attribute = new Attr<double>(names[k], doubleValue(i, k));
      } else if (k < kDoubles + kInts) {
        attribute = new Attr<int>(names[k], intValue(i, k));
      } else {
        attribute = new Attr<util_String>(names[k], pool[(i + k) % pool.size()]);
      }
      set->addAttribute(attribute);
      attribute->release();
    }
    set->endMod();
    graph->sets.push_back(set);
  }
  return *graph;
}

template <class Stream>
void writeSets(const std::string& path, SetGraph& graph) {
  Stream stream(path.c_str(), 2);
  stream.writeInt(static_cast<int32_t>(graph.sets.size()));
  for (AttributeSet* set : graph.sets) stream.writeRef(set);
  stream.close();
}

template <class Stream>
void readSets(const std::string& path, SetGraph& into) {
  Stream stream(path.c_str(), 1);
  int32_t n = 0;
  stream.readInt(n);
  into.sets.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    db_Persistent* object = nullptr;
    stream.readRef(object);
    into.sets.push_back(static_cast<AttributeSet*>(object));
  }
  stream.close();
  if (!into.sets.empty()) into.global.reset(into.sets.front()->getParent());
}

// --- The same data for Boost.Serialization ---------------------------------

struct BoostAttr {
  std::string name;
  int32_t kind = 0;  // 0 double, 1 int, 2 string
  double d = 0;
  int32_t i = 0;
  std::string s;

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& name;
    ar& kind;
    if (kind == 0)
      ar& d;
    else if (kind == 1)
      ar& i;
    else
      ar& s;
  }
};

struct BoostSet {
  BoostSet* parent = nullptr;
  std::vector<BoostAttr> attributes;

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& parent;
    ar& attributes;
  }
};

struct BoostGraph {
  std::vector<BoostSet*> sets;

  BoostGraph() = default;
  BoostGraph(const BoostGraph&) = delete;
  ~BoostGraph() {
    if (!sets.empty()) delete sets.front()->parent;
    for (BoostSet* set : sets) delete set;
  }

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& sets;
  }
};

BoostGraph& boostGraph(int64_t n) {
  static std::map<int64_t, std::unique_ptr<BoostGraph>> graphs;
  auto& graph = graphs[n];
  if (graph) return *graph;
  graph = std::make_unique<BoostGraph>();
  auto* global = new BoostSet;
  global->attributes.push_back({"GLOBAL", 0, 1.0, 0, {}});
  const auto names = attributeNames();
  const auto pool = textPool();
  graph->sets.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    auto* set = new BoostSet;
    set->parent = global;
    set->attributes.reserve(kAttributes);
    for (int k = 0; k < kAttributes; ++k) {
      BoostAttr a;
      a.name = names[k].c_str();
      if (k < kDoubles) {
        a.kind = 0;
        a.d = doubleValue(i, k);
      } else if (k < kDoubles + kInts) {
        a.kind = 1;
        a.i = intValue(i, k);
      } else {
        a.kind = 2;
        a.s = pool[(i + k) % pool.size()].c_str();
      }
      set->attributes.push_back(std::move(a));
    }
    graph->sets.push_back(set);
  }
  return *graph;
}

// --- The same data for cereal ----------------------------------------------
//
// cereal stores object graphs through shared pointers (each pointed-to object
// once, later references by id), as our streams store references. The
// attributes use BoostAttr's serialize, which cereal takes as well (with a
// class version stored once per file).

// A set written from the Boost graph's attributes (not a copy of them: the
// program holds the graphs of every form at once, several GB at 10^6 sets)
// and read into attributes of its own; the file is the same either way.
struct CerealSet {
  std::shared_ptr<CerealSet> parent;
  std::vector<BoostAttr> attributes;
  const std::vector<BoostAttr>* written = &attributes;

  template <class Archive>
  void save(Archive& ar) const {
    ar(parent, *written);
  }
  template <class Archive>
  void load(Archive& ar) {
    ar(parent, attributes);
  }
};

struct CerealGraph {
  std::vector<std::shared_ptr<CerealSet>> sets;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(sets);
  }
};

CerealGraph& cerealGraph(int64_t n) {
  static std::map<int64_t, std::unique_ptr<CerealGraph>> graphs;
  auto& graph = graphs[n];
  if (graph) return *graph;
  graph = std::make_unique<CerealGraph>();
  const BoostGraph& source = boostGraph(n);
  auto global = std::make_shared<CerealSet>();
  global->written = &source.sets.front()->parent->attributes;
  graph->sets.reserve(n);
  for (const BoostSet* set : source.sets) {
    auto copy = std::make_shared<CerealSet>();
    copy->parent = global;
    copy->written = &set->attributes;
    graph->sets.push_back(std::move(copy));
  }
  return *graph;
}

// --- Benchmarks ------------------------------------------------------------

enum Form { kBinary, kText, kBoost, kCereal };

const char* formName(Form form) {
  switch (form) {
    case kBinary:
      return "binary";
    case kText:
      return "text";
    case kBoost:
      return "boost";
    case kCereal:
      break;
  }
  return "cereal";
}

void writeAny(Form form, const std::string& path, int64_t n) {
  switch (form) {
    case kBinary:
      writeSets<db_BinaryStream>(path, setGraph(n));
      break;
    case kText:
      writeSets<db_TextStream>(path, setGraph(n));
      break;
    case kBoost: {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      boost::archive::binary_oarchive archive(out);
      const BoostGraph& graph = boostGraph(n);
      archive << graph;
      break;
    }
    case kCereal: {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      cereal::BinaryOutputArchive archive(out);
      archive(cerealGraph(n));
      break;
    }
  }
}

void readAny(Form form, const std::string& path) {
  switch (form) {
    case kBinary: {
      SetGraph graph;
      readSets<db_BinaryStream>(path, graph);
      benchmark::DoNotOptimize(graph.sets.data());
      break;
    }
    case kText: {
      SetGraph graph;
      readSets<db_TextStream>(path, graph);
      benchmark::DoNotOptimize(graph.sets.data());
      break;
    }
    case kBoost: {
      std::ifstream in(path, std::ios::binary);
      boost::archive::binary_iarchive archive(in);
      BoostGraph graph;
      archive >> graph;
      benchmark::DoNotOptimize(graph.sets.data());
      break;
    }
    case kCereal: {
      std::ifstream in(path, std::ios::binary);
      cereal::BinaryInputArchive archive(in);
      CerealGraph graph;
      archive(graph);
      benchmark::DoNotOptimize(graph.sets.data());
      break;
    }
  }
}

// The timed work of the cases, out of line and called from nowhere else, so
// that a profiler can count it apart from the untimed preparation:
// valgrind --tool=callgrind --toggle-collect='*readForm*' with
// build/bench/bench/bench_attributes --benchmark_filter='BM_Read/binary/100000/'
// --benchmark_repetitions=1 --benchmark_min_time=0 gives the instructions of
// the timed reads (divide by the calls counted).
[[gnu::noinline]] void writeForm(Form form, const std::string& path, int64_t n) {
  writeAny(form, path, n);
}
[[gnu::noinline]] void readForm(Form form, const std::string& path) {
  readAny(form, path);
}

// One file per form and size, written and read once before any timing
// (which builds the graph, warms each side's allocator and gives the file
// its pages) and removed at exit. Every case makes the files of all forms of
// its size first, so the warm-up does not depend on which case runs first.
const std::string& fileOf(Form form, int64_t n) {
  static std::map<std::pair<Form, int64_t>, std::string> files;
  std::string& path = files[{form, n}];
  if (path.empty()) {
    path = scratchPath((std::string(formName(form)) + "_" + std::to_string(n)).c_str());
    writeAny(form, path, n);
    readAny(form, path);
    static struct Cleanup {
      ~Cleanup() {
        for (const auto& entry : files) std::filesystem::remove(entry.second);
      }
    } cleanup;
  }
  return path;
}

// faults: the minor page faults of the timed loop, shown per iteration
// (fresh pages, which cost this machine's virtual memory far more than the
// work on them).
void setCounters(benchmark::State& state, const std::string& path, int64_t n, int64_t faults) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["time_per_set"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void warmAll(int64_t n) {
  for (Form form : {kBinary, kText, kBoost, kCereal}) fileOf(form, n);
}

void BM_Write(benchmark::State& state, Form form) {
  const int64_t n = state.range(0);
  warmAll(n);
  const std::string& path = fileOf(form, n);
  const int64_t faults = minorFaults();
  for (auto _ : state) writeForm(form, path, n);
  setCounters(state, path, n, minorFaults() - faults);
}

void BM_Read(benchmark::State& state, Form form) {
  const int64_t n = state.range(0);
  warmAll(n);
  const std::string& path = fileOf(form, n);
  const int64_t faults = minorFaults();
  for (auto _ : state) readForm(form, path);
  setCounters(state, path, n, minorFaults() - faults);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

// The repetitions come from the command line (5 unless
// --benchmark_repetitions says otherwise, see main); the console shows their
// statistics, a file given by --benchmark_out every repetition.
void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->ComputeStatistics("min", best)
      ->DisplayAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_Write, binary, kBinary)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Write, text, kText)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Write, boost, kBoost)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Write, cereal, kCereal)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Read, binary, kBinary)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Read, text, kText)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Read, boost, kBoost)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Read, cereal, kCereal)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  // Before the caller's flags, so that a later --benchmark_repetitions wins.
  static char repetitions[] = "--benchmark_repetitions=5";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, repetitions);
  return runBenchmarks(static_cast<int>(args.size()), args.data());
}
