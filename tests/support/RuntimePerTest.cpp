// Gives every test of the program that links this file a runtime of its own
// (core/util/Runtime.h): it begins before the test and ends after it, destroying
// the services the test made (the bridge's class keys, descriptors and objects
// among them), so that no test sees what an earlier one left behind.

#include <gtest/gtest.h>

#include <memory>

#include "core/util/Runtime.h"

namespace runtime_per_test {
namespace {

class RuntimePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    runtime_ = std::make_unique<runtime::Runtime>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { runtime_.reset(); }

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
