// Runs a fuzz target's entry over files without the fuzzing engine: each
// argument is a file or a folder whose files are run in name order. CTest runs
// it over the checked-in corpus, so every build (the sanitizer builds
// included) replays the seeds and the reproducers of past findings. An
// exception that escapes the entry is a finding, as it is to the fuzzing
// engine: the input is named, the others still run, and the replay fails.
// (CTest also fails a replay whose output holds a sanitizer report.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int runFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::fprintf(stderr, "%s\n", path.c_str());
  try {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAILED: %s: an exception escaped: %s\n", path.c_str(), error.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "FAILED: %s: an exception that is no std::exception escaped\n",
                 path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto& file : files) {
      failures += runFile(file);
      ++runs;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", runs);
  return failures == 0 && runs > 0 ? 0 : 1;
}
