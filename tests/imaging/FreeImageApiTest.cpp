#include "imaging/detail/FreeImageApi.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using imaging::detail::freeImage;
using imaging::detail::FreeImageApi;
using imaging::detail::kFreeImageLibraryName;
using imaging::detail::loadFreeImageApi;

namespace {

// Every function of an unloaded table raises instead of calling through a
// null pointer; a few of each kind of signature stand for all.
void expectEveryCallRaises(const FreeImageApi& api) {
  EXPECT_THROW(api.Initialise(TRUE), std::runtime_error);
  EXPECT_THROW(api.GetFIFFromFilename("picture.png"), std::runtime_error);
  EXPECT_THROW(api.LoadFromHandle(FIF_PNG, nullptr, nullptr, 0), std::runtime_error);
  EXPECT_THROW(api.AllocateT(FIT_BITMAP, 4, 4, 24, 0, 0, 0), std::runtime_error);
  EXPECT_THROW(api.GetScanLine(nullptr, 0), std::runtime_error);
  EXPECT_THROW(api.Unload(nullptr), std::runtime_error);
  try {
    api.GetWidth(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("FreeImage is not available"), std::string::npos)
        << e.what();
  }
}

TEST(FreeImageApi, LibrariesThatAreNotFreeImageGiveTheUnloadedTable) {
  struct Case {
    const char* what;
    std::string path;
    const char* inError;
  };
  const Case cases[] = {
      {"missing", "libvandrile-no-such-library.so.0", "libvandrile-no-such-library.so.0"},
      // A shared library of ours without FreeImage's functions.
      {"not FreeImage", VANDRILE_MEDIA_LIBRARY, "FreeImage_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const FreeImageApi api = loadFreeImageApi(c.path, error);
    EXPECT_FALSE(api.loaded);
    EXPECT_NE(error.find(c.inError), std::string::npos) << error;
    expectEveryCallRaises(api);
  }
}

TEST(FreeImageApi, TheInstalledLibraryFillsTheTable) {
  std::string error;
  const FreeImageApi api = loadFreeImageApi(kFreeImageLibraryName, error);
  ASSERT_TRUE(api.loaded) << error;
  EXPECT_EQ(api.GetFIFFromFilename("picture.png"), FIF_PNG);
  EXPECT_TRUE(api.FIFSupportsReading(FIF_JPEG));
  FIBITMAP* bitmap = api.AllocateT(FIT_BITMAP, 5, 3, 24, 0, 0, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(api.GetWidth(bitmap), 5u);
  EXPECT_EQ(api.GetHeight(bitmap), 3u);
  EXPECT_EQ(api.GetBPP(bitmap), 24u);
  // The same library as the program's own FreeImage: a picture made through
  // the table is the program's to free.
  FreeImage_Unload(bitmap);

  EXPECT_TRUE(freeImage().loaded);
  EXPECT_EQ(&freeImage(), &freeImage());
}

}  // namespace
