// The media library the production backend lives in: found linked into the program, loaded from a
// folder, and missing, when the compressor list keeps only its pseudo entry and one error record
// says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "imaging/video/DSCompressor.h"
#include "imaging/video/detail/LibavMedia.h"
#include "imaging/video/detail/MediaOps.h"
#include "support/LogCapture.h"

namespace media_module_test {

using namespace imaging::video;

std::string narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

TEST(MediaModule, TheProductionBackendIsTheLinkedLibrarysAndLoadingItAgainFindsTheSame) {
  // This program links the media library, as the tests do; the core library finds it beside
  // itself instead (the Java tests).
  ASSERT_NE(vandrile_media_ops(), nullptr);
  EXPECT_EQ(productionMediaModule().ops, vandrile_media_ops());
  EXPECT_TRUE(productionMediaModule().error.empty()) << productionMediaModule().error;

  const std::filesystem::path file = VANDRILE_MEDIA_LIBRARY;
  const MediaModule byPath = loadMediaModule(file.string());
  EXPECT_EQ(byPath.ops, vandrile_media_ops()) << byPath.error;
  const MediaModule inFolder = mediaModuleIn(file.parent_path().string());
  EXPECT_EQ(inFolder.ops, vandrile_media_ops()) << inFolder.error;
}

// Each case leaves the compressor list with its pseudo entry alone and logs why once.
TEST(MediaModule, WithoutTheLibraryTheListHoldsOnlyThePseudoEntryAndOneRecordSaysWhy) {
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() /
      ("vandrile-media-module-" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(empty);
  LogCapture capture;
  const MediaModule missing = mediaModuleIn(empty.string());
  const std::string log = capture.text();
  std::filesystem::remove_all(empty);
  EXPECT_EQ(missing.ops, nullptr);
  EXPECT_NE(missing.error.find("libvandrile_media.so"), std::string::npos) << missing.error;
  EXPECT_NE(log.find("[error] The video compressors are not available: " + missing.error),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("[error]"), log.rfind("[error]")) << log;

  // A library that is not the media library.
  const MediaModule foreign = loadMediaModule("libm.so.6");
  EXPECT_EQ(foreign.ops, nullptr);
  EXPECT_NE(foreign.error.find("vandrile_media_ops"), std::string::npos) << foreign.error;

  for (const MediaModule* module : {&missing, &foreign}) {
    DSCompressorEnum list(mediaSystemOf(*module), kSubtypeAvi);
    ASSERT_EQ(list.compressors().size(), 1u) << module->error;
    EXPECT_TRUE(list.compressors()[0]->isUncompressed());
    EXPECT_EQ(narrow(list.compressors()[0]->name()), "Uncompressed RGB");
  }
}

}  // namespace media_module_test
