// Sequential read and write of a 256 MiB file through the file system's
// buffered streams (16 KiB and 64-byte calls), side by side with plain
// read/write calls of 16 KiB blocks through the operating-system layer.
//
// What it measures: the cost of our call path and copies on top of the
// system's, not the disk. The file read is hot in the page cache (it was just
// written), and writes go to the page cache too. Writes spend much of their
// time waiting in the kernel rather than on the CPU, so every figure is real
// (wall-clock) time, and iterations are sized by it. Each figure is the best
// of several repetitions ("_min"); ours and the plain calls' repetitions are
// interleaved (see BenchMain.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "core/os/File.h"
#include "io/IFileSystem.h"

namespace {

constexpr std::int64_t kFileSize = 256ll << 20;
constexpr std::size_t kBlock = 16384;

const std::string& benchFile() {
  static const std::string path = [] {
    std::string p =
        (std::filesystem::temp_directory_path() / "vandrile-bench-streams.bin").string();
    std::vector<char> block(kBlock, 'x');
    File file = File::open(p, File::kWrite | File::kCreate | File::kTruncate).value();
    for (std::int64_t done = 0; done < kFileSize; done += kBlock) {
      OsStatus written = file.writeAll(block.data(), kBlock);
      if (!written) std::fprintf(stderr, "write: %s\n", written.errorText().c_str());
    }
    return p;
  }();
  return path;
}

const std::string& writeFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "vandrile-bench-streams-out.bin").string();
  return path;
}

// Buffers reused across iterations, as the product reuses them.
std::vector<char>& scratch() {
  static std::vector<char> buffer(kBlock, 'y');
  return buffer;
}

void BM_PlainRead(benchmark::State& state) {
  auto& buf = scratch();
  for (auto _ : state) {
    File file = File::open(benchFile(), File::kRead).value();
    std::int64_t total = 0;
    for (;;) {
      OsResult<std::size_t> n = file.read(buf.data(), kBlock);
      if (!n || n.value() == 0) break;
      total += std::int64_t(n.value());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_StreamRead(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  auto& buf = scratch();
  for (auto _ : state) {
    auto in = defaultFileSystem()->openRead(benchFile(), kOpenBuffered);
    for (std::int64_t done = 0; done < kFileSize; done += chunk) in->read(buf.data(), chunk);
    in->close();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_PlainWrite(benchmark::State& state) {
  auto& buf = scratch();
  for (auto _ : state) {
    File file = File::open(writeFile(), File::kWrite | File::kCreate | File::kTruncate).value();
    for (std::int64_t done = 0; done < kFileSize; done += kBlock)
      benchmark::DoNotOptimize(file.write(buf.data(), kBlock));
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_StreamWrite(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  auto& buf = scratch();
  for (auto _ : state) {
    auto out = defaultFileSystem()->openWrite(writeFile(), kOpenBuffered);
    for (std::int64_t done = 0; done < kFileSize; done += chunk) out->write(buf.data(), chunk);
    out->close();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define STREAM_BENCH(fn)               \
  BENCHMARK(fn)                        \
      ->Unit(benchmark::kMillisecond)  \
      ->UseRealTime()                  \
      ->Repetitions(7)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

STREAM_BENCH(BM_PlainRead);
STREAM_BENCH(BM_StreamRead)->Arg(kBlock)->Arg(64);
STREAM_BENCH(BM_PlainWrite);
STREAM_BENCH(BM_StreamWrite)->Arg(kBlock)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
  benchFile();
  const int status = runBenchmarks(argc, argv);
  std::filesystem::remove(benchFile());
  std::filesystem::remove(writeFile());
  return status;
}
