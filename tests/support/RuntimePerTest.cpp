// Gives every test of the program that links this file a runtime of its own
// (core/util/Runtime.h): it begins before the test and ends after it, destroying
// the services the test made (the bridge's class keys, descriptors and objects
// among them), so that no test sees what an earlier one left behind.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <memory>

#include "core/util/Runtime.h"

namespace runtime_per_test {
namespace {

// Keeps every shared library loaded now loaded for the rest of the process. The end of a runtime
// closes the X display, with which GL unloads its driver; in a process that runs one test the
// driver stays until exit, where the leak checker names it and its suppressions (MesaLeaks.cpp)
// find it. An unloaded driver's blocks would be reported without a name.
void keepLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          // Marks the library never to be unloaded; the reference taken is never given back.
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

class RuntimePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    runtime_ = std::make_unique<runtime::Runtime>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    keepLoadedLibraries();
    runtime_.reset();
  }

 private:
  std::unique_ptr<runtime::Runtime> runtime_;
};

// The listeners own what they are given.
const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RuntimePerTest);
  return true;
}();

}  // namespace
}  // namespace runtime_per_test
