#include <gtest/gtest.h>

#include <stdexcept>

#include "io/LibraryLoader.h"

namespace {

TEST(LibraryLoader, FallsBackToTheSystemSearch) {
  EXPECT_NO_THROW(loadLibraryChecked("libm.so.6"));  // not in our library folder
}

TEST(LibraryLoader, FailureNamesTheLibraryAndTheSystemReason) {
  try {
    loadLibraryChecked("libvandrile-nowhere.so");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    // The second attempt's message: the plain name and the loader's reason.
    EXPECT_STREQ(e.what(),
                 "Error loading lib \"libvandrile-nowhere.so\": libvandrile-nowhere.so: cannot "
                 "open shared object file: No such file or directory");
  }
}

}  // namespace
