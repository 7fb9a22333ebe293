// Writing buffers as image files in every format and reading them back
// through Image, from streams and from files.

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/TestPictures.h"
#include "imaging/detail/PictureFormats.h"
#include "io/IFileSystem.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "support/TempDir.h"

using namespace imaging;

namespace {

using imagingtest::kHeight;
using imagingtest::kWidth;
using imagingtest::patternAt;

// The pattern in a depth the format writes: 32, 24, 8 (grey) or 1 bits as a
// standard bitmap, else floats. Buffers are filled through allocate, which
// keeps palettes as they are (the constructor would widen them).
std::shared_ptr<ImageBuffer> bufferFor(FREE_IMAGE_FORMAT fif, ImageSize size = {kWidth, kHeight}) {
  FIBITMAP* rgba = imagingtest::patternBitmap(size.x, size.y);
  FIBITMAP* converted = nullptr;
  if (FreeImage_FIFSupportsExportType(fif, FIT_BITMAP)) {
    for (int bpp : {32, 24, 8, 1}) {
      if (!FreeImage_FIFSupportsExportBPP(fif, bpp)) continue;
      // 32-bit JPEG and JNG colour is CMYK.
      if (bpp == 32 && (fif == FIF_JPEG || fif == FIF_JNG)) continue;
      if (bpp == 32) converted = FreeImage_Clone(rgba);
      if (bpp == 24) converted = FreeImage_ConvertTo24Bits(rgba);
      if (bpp == 8) converted = FreeImage_ConvertTo8Bits(rgba);
      if (bpp == 1) converted = FreeImage_Threshold(rgba, 128);
      break;
    }
  } else if (FreeImage_FIFSupportsExportType(fif, FIT_RGBAF)) {
    converted = FreeImage_ConvertToRGBAF(rgba);
  } else if (FreeImage_FIFSupportsExportType(fif, FIT_RGBF)) {
    converted = FreeImage_ConvertToRGBF(rgba);
  }
  FreeImage_Unload(rgba);
  if (converted == nullptr) return nullptr;
  if (FreeImage_GetImageType(converted) != FIT_BITMAP) {
    return std::make_shared<ImageBuffer>(converted);
  }
  auto buffer = std::make_shared<ImageBuffer>();
  buffer->allocate(size, FreeImage_GetBPP(converted));
  std::memcpy(buffer->bits(), FreeImage_GetBits(converted), buffer->byteSize());
  if (const unsigned colours = FreeImage_GetColorsUsed(converted)) {
    std::memcpy(FreeImage_GetPalette(buffer->bitmap()), FreeImage_GetPalette(converted),
                colours * sizeof(RGBQUAD));
  }
  FreeImage_Unload(converted);
  return buffer;
}

// A component as an 8-bit value.
double level8(const IImageBuffer& b, const ImgPixel& p, int c) {
  if (b.componentType() == componenttype::kFloat) {
    return std::round(std::clamp(p.f32[c], 0.0f, 1.0f) * 255.0f);
  }
  return p.u8[c];
}

// Peak signal-to-noise ratio in dB of actual against expected over their
// channels (infinite when equal); -1 when the sizes or channel counts differ.
double psnr(const IImageBuffer& expected, const IImageBuffer& actual) {
  if (expected.size().x != actual.size().x || expected.size().y != actual.size().y ||
      expected.channelCount() != actual.channelCount()) {
    return -1;
  }
  const int channels = expected.channelCount() == 4 ? 4 : 3;
  const ImageSize size = expected.size();
  double sum = 0;
  for (unsigned y = 0; y < size.y; ++y) {
    for (unsigned x = 0; x < size.x; ++x) {
      ImgPixel e{}, a{};
      expected.getPixel({x, y}, e);
      actual.getPixel({x, y}, a);
      for (int c = 0; c < channels; ++c) {
        const double d = level8(expected, e, c) - level8(actual, a, c);
        sum += d * d;
      }
    }
  }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  const double mse = sum / (static_cast<double>(size.x) * size.y * channels);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

std::shared_ptr<ImageBuffer> normalised(const ImageBuffer& b) {
  return std::make_shared<ImageBuffer>(FreeImage_Clone(b.bitmap()));
}

std::vector<char> saveToBytes(ImageBuffer& b, std::int32_t format, ImageSaveOptions options,
                              float quality) {
  VectorWriteStream out;
  try {
    b.save(out, format, options, quality);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << ": format " << format << " options " << options << " depth "
                  << b.bitsPerPixel() << " type " << b.imageType() << " size " << b.size().x << "x"
                  << b.size().y;
  }
  return *out.data();
}

// The PNG decoded by libpng as RGBA rows, top row first.
std::vector<unsigned char> decodeWithLibpng(const std::vector<char>& bytes, unsigned& width,
                                            unsigned& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

void expectPatternInPng(const std::vector<char>& bytes, const std::string& what) {
  unsigned width = 0, height = 0;
  const std::vector<unsigned char> rgba = decodeWithLibpng(bytes, width, height);
  ASSERT_EQ(width, kWidth) << what;
  ASSERT_EQ(height, kHeight) << what;
  int wrong = 0;
  for (unsigned row = 0; row < kHeight; ++row) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const auto expected = patternAt(x, kHeight - 1 - row);
      if (std::memcmp(&rgba[(std::size_t{row} * kWidth + x) * 4], expected.data(), 4) != 0) {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

std::shared_ptr<Image> imageOver(std::shared_ptr<IStreamSrc> source, const std::string& path) {
  auto image = std::make_shared<Image>();
  image->setPath(path.c_str(), false);
  image->setSource(std::move(source));
  return image;
}

bool isLossy(std::int32_t format) {
  return format == kImageJPEG || format == kImageJNG || format == kImageHDR;
}

// Saves the pattern in a format from a stream and to a file, reads both back
// through Image and compares them with what was saved.
void roundTrip(std::int32_t format, const TempDir& dir) {
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(freeImageFormatOf(format));
  const std::string name = FreeImage_GetFormatFromFIF(fif);
  std::string extension = FreeImage_GetFIFExtensionList(fif);
  extension = extension.substr(0, extension.find(','));
  const std::string path = dir.file("picture-" + name + "." + extension);
  SCOPED_TRACE(name);

  // Icons come in icon sizes only.
  if (fif == FIF_ICO) {
    VectorWriteStream out;
    EXPECT_THROW(bufferFor(fif)->save(out, format, 0, -1.0f), std::runtime_error);
  }
  std::shared_ptr<ImageBuffer> buffer =
      bufferFor(fif, fif == FIF_ICO ? ImageSize{32, 32} : ImageSize{kWidth, kHeight});
  ASSERT_TRUE(buffer);
  const std::shared_ptr<ImageBuffer> expected = normalised(*buffer);
  const float quality = format == kImageJPEG ? 0.9f : -1.0f;

  const std::vector<char> bytes = saveToBytes(*buffer, format, 0, quality);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(buffer->save(path));

  // Formats without a signature are found by the extension of the path
  // (which names no file here).
  auto fromStream =
      imageOver(std::make_shared<VectorStreamSrc>(bytes), dir.file("in-memory." + extension));
  auto fromFile =
      imageOver(std::make_shared<FileStreamSrc>(path, kOpenBuffered, defaultFileSystem()), path);
  for (auto& [image, how] : {std::pair{fromStream, "stream"}, std::pair{fromFile, "file"}}) {
    // Formats written but not read (FreeImage's readers are unsafe).
    if (imaging::detail::pictureFormatRefusal(fif) != nullptr) {
      EXPECT_EQ(image->lockBuffer(), nullptr) << how;
      continue;
    }
    IImageBuffer* decoded = image->lockBuffer();
    ASSERT_NE(decoded, nullptr) << how;
    const double db = psnr(*expected, *decoded);
    if (isLossy(format)) {
      EXPECT_GT(db, 30.0) << how;
    } else {
      EXPECT_EQ(db, std::numeric_limits<double>::infinity()) << how;
    }
    EXPECT_EQ(image->size().x, buffer->size().x) << how;
    image->unlockBuffer(decoded);
  }
  if (format == kImagePNG) {
    expectPatternInPng(bytes, "stream");
    std::ifstream in(path, std::ios::binary);
    expectPatternInPng({std::istreambuf_iterator<char>(in), {}}, "file");
  }
}

bool isWritable(std::int32_t format) {
  return FreeImage_FIFSupportsWriting(static_cast<FREE_IMAGE_FORMAT>(freeImageFormatOf(format)));
}

TEST(ImageFiles, EveryWritableFormatRoundTripsFromStreamsAndFiles) {
  TempDir dir;
  int written = 0;
  for (std::int32_t format = 0; format < kImageFormatCount; ++format) {
    // PSD has a test of its own: FreeImage's PSD writer leaks a little.
    if (!isWritable(format) || format == kImagePSD) continue;
    roundTrip(format, dir);
    ++written;
  }
  EXPECT_GE(written, 10) << "FreeImage writes at least the common formats";
}

TEST(ImageFilesPsd, RoundTrip) {
  ASSERT_TRUE(isWritable(kImagePSD));
  TempDir dir;
  roundTrip(kImagePSD, dir);
}

// An OpenEXR attribute that claims more bytes than the file holds, or other
// than its value takes, is refused before the decoder allocates and copies
// what it claims.
TEST(ImageFiles, ExrAttributesOfWrongSizesAreRefused) {
  std::shared_ptr<ImageBuffer> floats = bufferFor(FIF_EXR);
  std::vector<char> bytes = saveToBytes(*floats, kImageEXR, 0, -1.0f);
  // The first attribute's size follows its name and type after the 8-byte
  // start of the file.
  std::size_t at = 8;
  at += std::strlen(&bytes[at]) + 1;
  at += std::strlen(&bytes[at]) + 1;
  auto decodes = [](const std::vector<char>& b) {
    auto image = imageOver(std::make_shared<VectorStreamSrc>(b), "in.exr");
    IImageBuffer* decoded = image->lockBuffer();
    if (decoded != nullptr) image->unlockBuffer(decoded);
    return decoded != nullptr && image->infoValid();
  };
  EXPECT_TRUE(decodes(bytes));
  const std::uint32_t sizes[] = {0x7FFFFFF0u, static_cast<std::uint32_t>(bytes.size()),
                                 0xFFFFFFFFu};
  for (std::uint32_t size : sizes) {
    std::vector<char> crafted = bytes;
    std::memcpy(&crafted[at], &size, 4);
    EXPECT_FALSE(decodes(crafted)) << size;
  }
  std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 2);
  EXPECT_FALSE(decodes(cut));
}

// A header that claims a picture of more than a gigabyte of pixels is
// refused before the decoder takes the memory; the picture's information is
// still read from the header.
TEST(ImageFiles, PicturesClaimingHugeSizesAreRefused) {
  auto buffer = imagingtest::patternBuffer();
  const std::vector<char> bytes = saveToBytes(*buffer, kImageBMP, 0, -1.0f);
  auto decodes = [](const std::vector<char>& b) {
    auto image = imageOver(std::make_shared<VectorStreamSrc>(b), "in.bmp");
    IImageBuffer* decoded = image->lockBuffer();
    if (decoded != nullptr) image->unlockBuffer(decoded);
    return decoded != nullptr;
  };
  EXPECT_TRUE(decodes(bytes));
  // The bitmap header's width and height follow the 14-byte file header and
  // the 4-byte header size; the picture is 32 bits per pixel.
  const std::int32_t sizes[][2] = {{16385, 16384}, {40000, 40000}, {1, 0x7FFFFFFF}};
  for (const auto& size : sizes) {
    std::vector<char> crafted = bytes;
    std::memcpy(&crafted[18], &size[0], 4);
    std::memcpy(&crafted[22], &size[1], 4);
    EXPECT_FALSE(decodes(crafted)) << size[0] << " x " << size[1];
    auto image = imageOver(std::make_shared<VectorStreamSrc>(crafted), "in.bmp");
    EXPECT_EQ(image->getImageInfo().width, static_cast<std::uint32_t>(size[0]));
  }
}

TEST(ImageFiles, UnwritableFormatsAndUnknownCodesFail) {
  auto buffer = imagingtest::patternBuffer();
  std::vector<std::int32_t> refused = {kImageFormatCount, -1, 1000};
  for (std::int32_t format = 0; format < kImageFormatCount; ++format) {
    if (!FreeImage_FIFSupportsWriting(static_cast<FREE_IMAGE_FORMAT>(freeImageFormatOf(format)))) {
      refused.push_back(format);
    }
  }
  EXPECT_GT(refused.size(), 3u);
  for (std::int32_t format : refused) {
    VectorWriteStream out;
    try {
      buffer->save(out, format, 0, -1.0f);
      ADD_FAILURE() << "format " << format << " was written";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Could not save image") << format;
    }
  }
  // JPEG takes no alpha: a 32-bit buffer cannot be written as JPEG.
  VectorWriteStream out;
  EXPECT_THROW(buffer->save(out, kImageJPEG, 0, 0.9f), std::runtime_error);

  ImageBuffer none;
  EXPECT_THROW(none.save(out, kImagePNG, 0, -1.0f), std::runtime_error);
  EXPECT_FALSE(none.save("/tmp/nothing.png"));
  EXPECT_FALSE(buffer->save("/tmp/picture.unknown-extension"));
  EXPECT_EQ(freeImageFormatOf(30), FIF_UNKNOWN);
  EXPECT_EQ(freeImageFormatOf(kImagePNG), FIF_PNG);
  EXPECT_EQ(freeImageFormatOf(kImageXPM), FIF_XPM);
}

// A stream that cannot seek: formats that must seek back are refused with
// their own message.
class ForwardOnlyStream : public WriteStream {
 public:
  void flush() override {}
  void close() override {}
  void write(const void*, std::uint64_t count) override { written += count; }
  std::uint64_t written = 0;
};

TEST(ImageFiles, StreamsThatCannotSeek) {
  auto buffer = imagingtest::patternBuffer();
  ForwardOnlyStream png;
  buffer->save(png, kImagePNG, 0, -1.0f);
  EXPECT_GT(png.written, 0u) << "PNG writes straight through";
  ForwardOnlyStream tiff;
  try {
    buffer->save(tiff, kImageTIFF, 0, -1.0f);
    ADD_FAILURE() << "TIFF was written without seeking";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Seek is not unsupported on specified output stream");
  }
}

TEST(ImageFiles, SaveOptionFlags) {
  struct Case {
    std::int32_t format;
    ImageSaveOptions options;
    float quality;
    int flags;
  };
  const Case cases[] = {
      {kImageBMP, 0, -1, 0},
      {kImageBMP, 3, -1, BMP_SAVE_RLE},
      {kImageEXR, 2 | 8, -1, EXR_FLOAT | EXR_ZIP},
      {kImageEXR, 0xFE, -1, 0x7F},
      {kImageJPEG, 0, -1, 0},
      {kImageJPEG, 1, -1, JPEG_PROGRESSIVE},
      {kImageJPEG, 1, 1.5f, JPEG_PROGRESSIVE | 100},
      {kImageJPEG, 0, 0.5f, 50},
      {kImageJPEG, 0, 0.9f, 90},
      {kImageJPEG, 0, 0.125f, 13},
      {kImageJPEG, 0, -0.5f, 0},
      {kImagePNG, 0, 0.5f, 0},
      {kImagePBM, 2, -1, PNM_SAVE_ASCII},
      {kImagePGM, 1, -1, PNM_SAVE_RAW},
      {kImagePPMRAW, 2, -1, 0},
      {kImagePNG, 1, -1, PNG_Z_NO_COMPRESSION},
      {kImagePNG, 8 | 16, -1, PNG_Z_BEST_COMPRESSION | PNG_INTERLACED},
      {kImagePNG, 4, -1, 6},
      {kImageTIFF, 1, -1, TIFF_CMYK},
      {kImageTIFF, 128, -1, TIFF_LZW},
      {kImageTIFF, 256, -1, TIFF_JPEG},
      {kImageTIFF, 512, -1, TIFF_LOGLUV},
      {kImageTIFF, 256 | 512, -1, TIFF_JPEG | TIFF_LOGLUV},
      {kImageTIFF, 2 | 16, -1, TIFF_PACKBITS | TIFF_NONE},
      {kImageGIF, 0xFFFF, -1, 0},
      {30, 0xFFFF, 1.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imageSaveFlags(c.format, c.options, c.quality), c.flags)
        << "format " << c.format << " options " << c.options << " quality " << c.quality;
  }
  // Each TIFF option has a flag of its own.
  std::vector<int> seen;
  for (ImageSaveOptions option = 1; option <= 512; option <<= 1) {
    const int flag = imageSaveFlags(kImageTIFF, option, -1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), flag), 0) << "option " << option;
    seen.push_back(flag);
  }

  // The flags reach FreeImage: progressive and interlaced files differ from
  // plain ones and still decode.
  TempDir dir;
  std::shared_ptr<ImageBuffer> rgb = bufferFor(FIF_JPEG);
  std::shared_ptr<ImageBuffer> rgba = imagingtest::patternBuffer();
  const std::vector<char> plainJpeg = saveToBytes(*rgb, kImageJPEG, 0, 0.9f);
  const std::vector<char> progressive = saveToBytes(*rgb, kImageJPEG, 1, 0.9f);
  const std::vector<char> low = saveToBytes(*rgb, kImageJPEG, 0, 0.1f);
  EXPECT_NE(plainJpeg, progressive);
  EXPECT_LT(low.size(), plainJpeg.size());
  const std::vector<char> interlaced = saveToBytes(*rgba, kImagePNG, 16, -1);
  expectPatternInPng(interlaced, "interlaced");
  const std::vector<char> stored = saveToBytes(*rgba, kImagePNG, 1, -1);
  EXPECT_GT(stored.size(), std::size_t{kWidth} * kHeight * 4) << "no compression";
  expectPatternInPng(stored, "uncompressed");
  for (ImageSaveOptions tiff : {2u, 4u, 128u}) {
    auto image =
        imageOver(std::make_shared<VectorStreamSrc>(saveToBytes(*rgba, kImageTIFF, tiff, -1)), "");
    IImageBuffer* decoded = image->lockBuffer();
    ASSERT_NE(decoded, nullptr) << tiff;
    EXPECT_EQ(psnr(*rgba, *decoded), std::numeric_limits<double>::infinity()) << tiff;
    image->unlockBuffer(decoded);
  }
}

}  // namespace

namespace {

// A 1-bit picture 37 pixels wide (rows end inside a byte) whose pixel is
// dark where (x + 2y) % 3 == 0, under a palette of dark then light or light
// then dark.
std::shared_ptr<ImageBuffer> bitmapPicture(unsigned width, unsigned height, bool darkFirst) {
  auto buffer = std::make_shared<ImageBuffer>();
  EXPECT_TRUE(buffer->allocate({width, height}, 1));
  RGBQUAD* palette = FreeImage_GetPalette(buffer->bitmap());
  const RGBQUAD dark{10, 20, 30, 0};
  const RGBQUAD light{250, 240, 230, 0};
  palette[0] = darkFirst ? dark : light;
  palette[1] = darkFirst ? light : dark;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(buffer->bitmap(), static_cast<int>(y));
    // Padding bits set, so that a writer that copies them shows.
    std::memset(line, 0xFF, FreeImage_GetPitch(buffer->bitmap()));
    for (unsigned x = 0; x < width; ++x) {
      const bool isDark = (x + 2 * y) % 3 == 0;
      const unsigned index = isDark == darkFirst ? 0 : 1;
      if (index == 0) line[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
    }
  }
  return buffer;
}

bool darkAt(unsigned x, unsigned y) {
  return (x + 2 * y) % 3 == 0;
}

}  // namespace

TEST(ImageFiles, BitmapsAsPortableBitmapsHoldOneValuePerPixel) {
  constexpr unsigned kW = 37;
  constexpr unsigned kH = 23;
  for (bool darkFirst : {true, false}) {
    SCOPED_TRACE(darkFirst ? "palette dark, light" : "palette light, dark");
    std::shared_ptr<ImageBuffer> picture = bitmapPicture(kW, kH, darkFirst);
    ASSERT_EQ(picture->bitsPerPixel(), 1u);

    // The text form: "P1", the size, then exactly width × height values,
    // 1 for black, rows from the top, no line longer than 70 characters.
    const std::vector<char> text = saveToBytes(*picture, kImagePBM, 2, -1.0f);
    const std::string body(text.begin(), text.end());
    std::istringstream lines(body);
    std::string line;
    std::size_t longest = 0;
    while (std::getline(lines, line)) longest = std::max(longest, line.size());
    EXPECT_LE(longest, 70u);
    std::istringstream tokens(body);
    std::string magic;
    unsigned width = 0, height = 0;
    tokens >> magic >> width >> height;
    EXPECT_EQ(magic, "P1");
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    std::vector<int> values;
    for (std::string value; tokens >> value;) {
      ASSERT_TRUE(value == "0" || value == "1") << value;
      values.push_back(value == "1");
    }
    ASSERT_EQ(values.size(), std::size_t{kW} * kH);
    int wrong = 0;
    for (unsigned row = 0; row < kH; ++row) {
      for (unsigned x = 0; x < kW; ++x) {
        // Row 0 of the file is the top row, the picture's last.
        wrong += values[std::size_t{row} * kW + x] != darkAt(x, kH - 1 - row);
      }
    }
    EXPECT_EQ(wrong, 0);

    // The byte form: whole bytes per row, first pixel in the high bit.
    const std::vector<char> raw = saveToBytes(*picture, kImagePBMRAW, 1, -1.0f);
    const std::string header = "P4\n37 23\n";
    ASSERT_EQ(raw.size(), header.size() + std::size_t{(kW + 7) / 8} * kH);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + header.size()), header);
    wrong = 0;
    for (unsigned row = 0; row < kH; ++row) {
      const char* bytes = raw.data() + header.size() + std::size_t{row} * ((kW + 7) / 8);
      for (unsigned x = 0; x < kW; ++x) {
        const bool black = (static_cast<unsigned char>(bytes[x >> 3]) >> (7 - (x & 7))) & 1;
        wrong += black != darkAt(x, kH - 1 - row);
      }
      EXPECT_EQ(static_cast<unsigned char>(bytes[kW >> 3]) & 0x07, 0) << "padding of row " << row;
    }
    EXPECT_EQ(wrong, 0);

    // Both read back as the picture shows: black where it is dark.
    for (const auto& [bytes, name] : {std::pair{text, "text"}, std::pair{raw, "bytes"}}) {
      auto image = imageOver(std::make_shared<VectorStreamSrc>(bytes), "in.pbm");
      IImageBuffer* decoded = image->lockBuffer();
      ASSERT_NE(decoded, nullptr) << name;
      ASSERT_EQ(decoded->size().x, kW) << name;
      ASSERT_EQ(decoded->size().y, kH) << name;
      wrong = 0;
      for (unsigned y = 0; y < kH; ++y) {
        for (unsigned x = 0; x < kW; ++x) {
          ImgPixel p{};
          decoded->getPixel({x, y}, p);
          wrong += (p.u8[0] == 0) != darkAt(x, y);
        }
      }
      EXPECT_EQ(wrong, 0) << name;
      image->unlockBuffer(decoded);
    }
  }
  // A file named .pbm gets the byte form.
  TempDir dir;
  std::shared_ptr<ImageBuffer> picture = bitmapPicture(kW, kH, true);
  ASSERT_TRUE(picture->save(dir.file("picture.pbm")));
  std::ifstream in(dir.file("picture.pbm"), std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  EXPECT_EQ(file, saveToBytes(*picture, kImagePBMRAW, 1, -1.0f));
}
