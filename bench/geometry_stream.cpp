// Reading geometry streams as the bridge hands them to the reader (format
// version 6, a typed input over the bytes in memory): 10^6 triangles, quads
// or points (and 10^7 of each), each its own record with one attribute block (equal blocks, as
// a display sends them), and one mesh record of 10^7 indices (a grid of
// triangles, normals computed per face as the reader does). Counters:
// primitives per second (items_per_second), stream bytes per second
// (bytes_per_second), the stream's size (MB) and the resident memory the
// first read added at its peak against the stream's size (peak_per_stream:
// the growth of VmHWM, the kernel's peak resident size, set back to the
// present size before the case; the stream's own bytes are resident before
// and not counted). Run on a quiet core:
//   taskset -c 0 build/bench/bench/bench_geometry_stream
// The case of 10^5 triangles is the one to count instructions on, a tenth of
// the time of 10^6 under callgrind (valgrind stops at an rdtscp in libhwy's
// start-up, a library of the image decoders: preload a small library that
// defines hwy::platform::TimerResolution() to get past it):
//   valgrind --tool=callgrind build/bench/bench/bench_geometry_stream
//       --benchmark_filter='kind:0/count:100000/' --benchmark_min_time=0.01
// (one command).

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "ResidentMemory.h"
#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "primdata/GeomReader.h"
#include "primdata/GeomStreamWriter.h"

namespace {

using geomstream::V3;
using geomstream::Writer;
using primdata::GeomReader;

class NoObjects final : public GeomReader::IObjInput {
 public:
  std::shared_ptr<render::Material> material(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
  std::shared_ptr<render::ITexture> texture(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
  std::shared_ptr<render::IPicture> image(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
};

enum Kind { Triangles, Quads, Points, MeshIndices };

V3 at(uint64_t k) {
  const float x = float(k % 1000), y = float(k / 1000);
  return {x, y, std::sin(0.05f * x) * std::cos(0.07f * y)};
}

// One stream is kept at a time (those of 10^7 primitives take up to 1.1 GB).
const std::vector<uint8_t>& streamOf(Kind kind, uint64_t count) {
  static std::vector<uint8_t> b;
  static std::pair<Kind, uint64_t> made{Triangles, 0};
  if (made == std::pair{kind, count}) return b;
  b = {};
  made = {kind, count};
  Writer w(6);
  const geomstream::Face face;
  switch (kind) {
    case Triangles:
      w.header(0, uint32_t(count));
      for (uint64_t k = 0; k < count; ++k) w.triangle(face, at(k), at(k + 1), at(k + 1000));
      break;
    case Quads:
      w.header(uint32_t(count));
      for (uint64_t k = 0; k < count; ++k)
        w.quad(face, at(k), at(k + 1), at(k + 1001), at(k + 1000));
      break;
    case Points:
      w.header(0, 0, 0, uint32_t(count));
      for (uint64_t k = 0; k < count; ++k) w.pointRecord(geomstream::Attr{}, at(k));
      break;
    case MeshIndices: {
      w.header();
      geomstream::MeshRecord m;
      const uint64_t faces = count / 3;
      const uint64_t rows = faces / 2000 + 2;
      for (uint64_t k = 0; k < rows * 1000; ++k) m.positions.push_back(at(k));
      for (uint64_t f = 0; f < faces; ++f) {
        const uint32_t c = uint32_t((f / 2) % (1000 * (rows - 1)));
        if (f % 2 == 0) {
          m.indices.insert(m.indices.end(), {c, c + 1, c + 1001});
        } else {
          m.indices.insert(m.indices.end(), {c, c + 1001, c + 1000});
        }
      }
      m.faces = uint32_t(faces);
      m.runs = {{uint32_t(faces), 0}};
      w.mesh(m);
      break;
    }
  }
  w.end();
  b = std::move(w.bytes);
  return b;
}

void BM_ReadStream(benchmark::State& state) {
  const auto kind = Kind(state.range(0));
  const auto count = uint64_t(state.range(1));
  const std::vector<uint8_t>& bytes = streamOf(kind, count);
  NoObjects objects;
  resetPeakResident();
  const int64_t before = residentKb("VmHWM:");
  bool first = true;
  double peakKb = 0;
  uint64_t primitivesRead = 0;
  for (auto _ : state) {
    auto stream = std::make_shared<ByteArrayReadStream>(const_cast<uint8_t*>(bytes.data()),
                                                        bytes.size(), false);
    DataReadStream in(stream, nativeByteOrder());
    auto src =
        GeomReader::read(objects, in, bytes.size(), primdata::PrimAttrSetBuf::defaultRef(), 6);
    primitivesRead = src->primitiveCount();
    benchmark::DoNotOptimize(src.get());
    if (first) {
      peakKb = double(residentKb("VmHWM:") - before);
      first = false;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * primitivesRead));
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
  state.counters["MB"] = double(bytes.size()) / 1e6;
  state.counters["primitives"] = double(primitivesRead);
  state.counters["peak_per_stream"] = peakKb * 1024.0 / double(bytes.size());
}

}  // namespace

BENCHMARK(BM_ReadStream)
    ->ArgNames({"kind", "count"})
    ->Args({Triangles, 100000})
    ->Args({Triangles, 1000000})
    ->Args({Quads, 1000000})
    ->Args({Points, 1000000})
    ->Args({MeshIndices, 10000000})
    ->Args({Triangles, 10000000})
    ->Args({Quads, 10000000})
    ->Args({Points, 10000000})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
