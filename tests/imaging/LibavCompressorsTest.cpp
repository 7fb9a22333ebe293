// The filter-graph compressor list over the production backend: the
// encoders of the installed libavcodec that the AVI muxer takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/video/DSCompressor.h"
#include "imaging/video/detail/LibavMedia.h"

namespace libav_compressors_test {

using namespace imaging::video;

// Cuts each UTF-16 unit to one char, so the result is right only for ASCII names.
std::string narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

// The length is compared first because the unsigned subtraction would wrap for a string shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A moving gradient, so that inter-frame encoders have something to do.
void gradient(int index, std::uint8_t* rgb, int stride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the stride, which may be larger than 3 * width when rows are padded.
      std::uint8_t* p = rgb + y * stride + 3 * x;
      // The pattern shifts by 4 with each frame and wraps at 256: x = 300 in frame 2 gives 308,
      // stored as 52.
      p[0] = static_cast<std::uint8_t>(x + 4 * index);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  }
}

// Gives each test a temporary folder of its own for the movies it writes and deletes it with its
// contents afterwards.
class LibavCompressors : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vandrile-libav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The pointer returned belongs to an entry of the list, so the list must outlive it. It is null
  // when no name ends in the tail.
  static const DSCompressor* findBySuffix(const DSCompressorEnum& list, const std::string& tail) {
    for (const auto& c : list.compressors()) {
      if (endsWith(narrow(c->name()), tail)) return static_cast<const DSCompressor*>(c.get());
    }
    return nullptr;
  }

  std::filesystem::path dir_;
};

TEST_F(LibavCompressors, ListedEncodersTakeTheirSettingsAndEncodeFrames) {
  DSCompressorEnum list(libavMediaSystem(), kSubtypeAvi);
  ASSERT_FALSE(list.compressors().empty());
  // The pseudo entry comes first, so real encoders start at index 1.
  EXPECT_TRUE(list.compressors()[0]->isUncompressed());
  std::vector<std::string> names;
  for (const auto& c : list.compressors()) names.push_back(narrow(c->name()));
  RecordProperty("compressors", testing::PrintToString(names));
  // Another container than AVI: only the pseudo entry.
  EXPECT_EQ(DSCompressorEnum(libavMediaSystem(), kSubtypeRgb24).compressors().size(), 1u);

  int index = 0;
  for (const auto& entry : list.compressors()) {
    if (entry->isUncompressed()) continue;
    auto& c = static_cast<DSCompressor&>(*entry);
    SCOPED_TRACE(narrow(c.name()));
    EXPECT_FALSE(c.name().empty());
    EXPECT_FALSE(c.hasConfigDialog(0));
    EXPECT_FALSE(c.hasAboutDialog(0));
    if (c.supportsQuality()) {
      EXPECT_EQ(c.defaultQuality(), 0.75);
      EXPECT_TRUE(c.setQuality(0.6));
      // Exact comparison is meant: the value set must come back as it was, not rounded to some
      // scale of the encoder's.
      EXPECT_EQ(c.quality(), 0.6);
    } else {
      // A setting the encoder does not support is refused by the return value, not by an
      // exception.
      EXPECT_FALSE(c.setQuality(0.6));
    }
    if (c.supportsBitRate()) {
      // 0: the encoder sets its own rate unless given one.
      EXPECT_GE(c.defaultBitRate(), 0);
      EXPECT_TRUE(c.setBitRate(900000));
      EXPECT_EQ(c.bitRate(), 900000);
      EXPECT_FALSE(c.setBitRate(0));
      // The refused 0 leaves the earlier rate in place instead of resetting it to the default.
      EXPECT_EQ(c.bitRate(), 900000);
    } else {
      EXPECT_FALSE(c.setBitRate(900000));
    }
    if (c.supportsKeyFrameRate()) {
      // -1: the encoder places its own key frames unless told.
      EXPECT_TRUE(c.defaultKeyFrameRate() > 0 || c.defaultKeyFrameRate() == -1);
      EXPECT_TRUE(c.setKeyFrameRate(25));
      EXPECT_EQ(c.keyFrameRate(), 25);
    } else {
      EXPECT_FALSE(c.setKeyFrameRate(25));
    }
    // The encoder opened with these settings takes frames.
    const auto path = dir_ / ("listed-" + std::to_string(index++) + ".avi");
    // The second frame differs from the first, so an encoder that predicts between frames has a
    // change to code. The callback gets only the buffer and its stride, so the lambda supplies the
    // width and height.
    EXPECT_NO_THROW(writeAviMovie(
        *c.filter(), path.string(), 64, 48, 30, 2,
        [](int i, std::uint8_t* rgb, int stride) { gradient(i, rgb, stride, 64, 48); }));
  }

  // MPEG-4 part 2 is built into every libavcodec: a short movie with it.
  const DSCompressor* mpeg4 = findBySuffix(list, "(mpeg4)");
  // By now the loop has checked every listed encoder, so skipping drops only the checks that need
  // this one.
  if (!mpeg4) GTEST_SKIP() << "no MPEG-4 part 2 encoder; listed: " << testing::PrintToString(names);
  EXPECT_TRUE(mpeg4->supportsQuality());
  EXPECT_TRUE(mpeg4->supportsBitRate());
  EXPECT_TRUE(mpeg4->supportsKeyFrameRate());
  const auto path = dir_ / "mpeg4.avi";
  writeAviMovie(*mpeg4->filter(), path.string(), 640, 480, 30, 10,
                [](int i, std::uint8_t* rgb, int stride) { gradient(i, rgb, stride, 640, 480); });
  std::ifstream in(path, std::ios::binary);
  // A RIFF file starts with a four-byte tag, a four-byte size and a four-byte form type. The size
  // in the middle varies and is not compared.
  std::string head(12, '\0');
  in.read(head.data(), 12);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 4), "AVI ");
  // A lower bound only, since the encoded size depends on the installed encoder.
  EXPECT_GT(std::filesystem::file_size(path), 2000u);
}

TEST_F(LibavCompressors, MoviesRefuseFiltersOfOtherLayersAndEmptyFrames) {
  DSCompressorEnum list(libavMediaSystem(), kSubtypeAvi);
  const DSCompressor* any = list.compressors().size() > 1
                                ? static_cast<const DSCompressor*>(list.compressors()[1].get())
                                : nullptr;
  if (!any) GTEST_SKIP() << "no encoder listed";
  // This folder exists, so a refusal below comes from the arguments and not from opening the file.
  const auto path = (dir_ / "x.avi").string();
  // Draws nothing, since the calls that use it are expected to throw over their other arguments.
  auto nothing = [](int, std::uint8_t*, int) {};
  // A zero width and, in the next call, a zero frame rate count as bad arguments. The missing
  // folder at the end gives a runtime_error instead, so callers can tell the two apart.
  EXPECT_THROW(writeAviMovie(*any->filter(), path, 0, 48, 30, 1, nothing), std::invalid_argument);
  EXPECT_THROW(writeAviMovie(*any->filter(), path, 64, 48, 0, 1, nothing), std::invalid_argument);
  std::shared_ptr<IFilter> source;
  ASSERT_TRUE(succeeded(
      libavMediaSystem()->createTestSource(testSourceMediaType(640, 480, 30.0f), source)));
  // The size and rate are valid here, which leaves the filter as the reason: it comes from the
  // same media system but is a test source, not an encoder.
  EXPECT_THROW(writeAviMovie(*source, path, 64, 48, 30, 1, nothing), std::invalid_argument);
  // A folder that does not exist.
  EXPECT_THROW(
      writeAviMovie(*any->filter(), (dir_ / "no" / "x.avi").string(), 64, 48, 30, 1,
                    [](int i, std::uint8_t* rgb, int stride) { gradient(i, rgb, stride, 64, 48); }),
      std::runtime_error);
}

}  // namespace libav_compressors_test
