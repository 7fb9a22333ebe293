/*
 * Exercises how an Image decodes, shares, compares, caches and archives a picture, mostly with a
 * known pattern encoded as PNG in memory. A typical test gives an image a path and a byte source,
 * locks it so that the picture is decoded, compares pixels with the pattern and unlocks it.
 * Listeners that record their calls show when a change is reported. Registered images meet in one
 * shared cache, so the tests that look paths up there use names of their own. The archive tests
 * run one set of checks over Boost's text and binary archives.
 */
#include "imaging/Image.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "imaging/TestPictures.h"
#include "io/IFileSystem.h"
#include "io/StreamSrc.h"
#include "io/VectorWriteStream.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace imaging;

namespace {

using imagingtest::kHeight;
using imagingtest::kWidth;
using imagingtest::patternAt;
using imagingtest::pixelOf;

// Encodes through ImageBuffer's own save. The return copies the bytes, so they outlive the local
// stream.
std::vector<char> pngOf(FIBITMAP* dib) {
  ImageBuffer buffer(dib);
  VectorWriteStream out;
  buffer.save(out, kImagePNG, 0, -1.0f);
  return *out.data();
}

std::vector<char> patternPng() {
  return pngOf(imagingtest::patternBitmap());
}

// The false passed to setPath keeps the image out of the cache. With the default path there is no
// file extension to tell the format, so it must come from the bytes.
std::shared_ptr<Image> imageOf(std::vector<char> bytes, const char* path = "") {
  auto image = std::make_shared<Image>();
  image->setPath(path, false);
  image->setSource(std::make_shared<VectorStreamSrc>(std::move(bytes)));
  return image;
}

class RecordingListener : public IImageListener<IImage> {
 public:
  void regionChanged(IImage* image, ImageSize origin, ImageSize size) override {
    calls.push_back({image, origin.x, origin.y, size.x, size.y});
  }
  // One reported region, flattened to plain numbers so that a test can check each part by itself.
  struct Call {
    IImage* image;
    unsigned x, y, w, h;
  };
  std::vector<Call> calls;
};

class StampListener : public IModifiedListener {
 public:
  // Keeps one entry per notification, so a test can check both how many came and with which flags.
  void modified(Modifiable*, uint32_t flags) override { kinds.push_back(flags); }
  std::vector<uint32_t> kinds;
};

TEST(Image, LocksShareOneBufferAndTheLastUnlockDropsIt) {
  auto image = imageOf(patternPng());
  RecordingListener first, second;
  image->addImageListener(&first);
  image->addImageListener(&first);
  image->addImageListener(&second);

  IImageBuffer* a = image->lockBuffer();
  ASSERT_NE(a, nullptr);
  IImageBuffer* b = image->lockBuffer();
  EXPECT_EQ(a, b);
  EXPECT_EQ(pixelOf(*a, 5, 7), patternAt(5, 7));
  EXPECT_EQ(image->lockCount(), 2);

  ImageBuffer stranger;
  image->unlockBuffer(&stranger, {0, 0}, {1, 1});
  EXPECT_EQ(image->lockCount(), 2) << "another buffer changes nothing";

  // The count goes from 2 to 1 here, so the buffer stays and the region given is not passed on.
  image->unlockBuffer(a, {1, 2}, {3, 4});
  EXPECT_TRUE(first.calls.empty()) << "only the last unlock reports";
  image->unlockBuffer(b, {1, 2}, {3, 4});
  EXPECT_EQ(image->lockCount(), 0);
  ASSERT_EQ(first.calls.size(), 1u) << "a listener added twice hears once";
  EXPECT_EQ(first.calls[0].image, image.get());
  EXPECT_EQ(first.calls[0].w, 3u);
  EXPECT_EQ(second.calls.size(), 1u);

  // The count had reached 0, yet the image can be locked again, because its source is still there
  // to decode from.
  IImageBuffer* again = image->lockBuffer();
  ASSERT_NE(again, nullptr);
  image->unlockBuffer(again);
  EXPECT_EQ(first.calls.size(), 1u) << "an empty size reports nothing";

  // One removal is enough although this listener was added twice. The second listener ends at two
  // calls: one from the first full unlock, none from the empty size, one from the unlock below.
  image->removeImageListener(&first);
  again = image->lockBuffer();
  image->unlockBuffer(again, {0, 0}, {1, 1});
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 2u);
}

TEST(Image, UndecodablePicturesGiveNoBuffer) {
  // An image without a source answers with a null buffer and a zero size instead of throwing.
  Image empty;
  EXPECT_EQ(empty.lockBuffer(), nullptr);
  EXPECT_EQ(empty.size().x, 0u);

  std::vector<char> truncated = patternPng();
  // A third of the file still begins with the PNG signature, so these bytes look like a PNG but
  // end early.
  truncated.resize(truncated.size() / 3);
  const std::vector<std::vector<char>> broken = {{}, {'x', 'y', 'z'}, truncated};
  for (const auto& bytes : broken) {
    auto image = imageOf(bytes, "broken.png");
    LogCapture capture;
    IImageBuffer* buffer = image->lockBuffer();
    capture.messages();
    EXPECT_EQ(buffer, nullptr) << bytes.size();
    // A failed lock is not counted, so the caller owes no unlock for it.
    EXPECT_EQ(image->lockCount(), 0);
  }
}

// A new picture is a modification: textures made from the image see a new
// stamp and upload again.
TEST(Image, NewSourcesPathsAndLoadsTakeNewStamps) {
  auto image = std::make_shared<Image>();
  StampListener listener;
  image->addListener(&listener);
  ModTime stamp = image->modTime();

  image->setSource(std::make_shared<VectorStreamSrc>(patternPng()));
  EXPECT_GT(image->modTime(), stamp);
  stamp = image->modTime();
  image->setSource(image->source());
  EXPECT_EQ(image->modTime(), stamp) << "the same source changes nothing";

  image->setPath("a/picture.png", false);
  EXPECT_GT(image->modTime(), stamp);
  stamp = image->modTime();
  // Only the flag differs from the call above: asking for registration under an unchanged path is
  // no modification.
  image->setPath("a/picture.png", true);
  EXPECT_EQ(image->modTime(), stamp) << "the same path changes nothing";

  std::stringstream archive;
  {
    boost::archive::text_oarchive out(archive);
    // Stored through a shared_ptr, so loading creates a new Image instead of filling an existing
    // one.
    std::shared_ptr<Image> saved = image;
    out << saved;
  }
  // Supplies a stamp taken just before loading. The loaded image is another object and must still
  // have a greater one, so stamps can be compared between images.
  auto target = std::make_shared<Image>();
  stamp = target->modTime();
  {
    boost::archive::text_iarchive in(archive);
    std::shared_ptr<Image> loaded;
    in >> loaded;
    EXPECT_GT(loaded->modTime(), stamp);
  }
  // Two entries: the first setSource and the first setPath. The two repeated calls and the
  // archiving added none.
  EXPECT_EQ(listener.kinds, (std::vector<uint32_t>{1, 1}));
  // The listener is declared after the image and so is destroyed before it. Removing it keeps the
  // image from being left with a pointer to a dead object.
  image->removeListener(&listener);
}

TEST(Image, ANewSourceKeepsOutstandingLocksValid) {
  auto image = imageOf(patternPng());
  IImageBuffer* held = image->lockBuffer();
  ASSERT_NE(held, nullptr);
  image->setSource(std::make_shared<VectorStreamSrc>(pngOf(imagingtest::patternBitmap(5, 4))));
  // This pixel lies outside the new 5 x 4 picture, so it can only come from the old buffer.
  EXPECT_EQ(pixelOf(*held, 36, 22), patternAt(36, 22)) << "the old pixels are still there";
  IImageBuffer* fresh = image->lockBuffer();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->size().x, 5u);
  // Two buffers are held at this point, but the count covers only locks on the current one.
  EXPECT_EQ(image->lockCount(), 1);
  image->unlockBuffer(held);
  EXPECT_EQ(image->lockCount(), 1) << "the old lock does not count against the new buffer";
  image->unlockBuffer(fresh);
  EXPECT_EQ(image->lockCount(), 0);
}

TEST(Image, EqualsComparesThePictures) {
  const std::vector<char> png = patternPng();
  std::vector<char> other = pngOf(imagingtest::patternBitmap());
  // The same size and length, another pixel.
  {
    FIBITMAP* dib = imagingtest::patternBitmap();
    // Flips the lowest bit of a single byte, so the comparison has to notice the smallest possible
    // difference.
    FreeImage_GetScanLine(dib, 3)[8] ^= 1;
    other = pngOf(dib);
  }
  auto a = imageOf(png, "one/picture.png");
  // The backslash checks that both kinds of separator end the folder part.
  auto b = imageOf(png, "two\\picture.png");
  auto c = imageOf(other, "three/picture.png");
  auto d = imageOf(png, "one/other-name.png");
  EXPECT_TRUE(a->equals(a.get()));
  EXPECT_TRUE(a->equals(b.get())) << "folders do not matter";
  EXPECT_FALSE(a->equals(c.get())) << "different pixels";
  EXPECT_FALSE(a->equals(d.get())) << "different file names";
  EXPECT_FALSE(a->equals(nullptr));
  auto e = std::make_shared<Image>();
  auto f = std::make_shared<Image>();
  EXPECT_FALSE(e->equals(f.get())) << "nothing to compare";
}

TEST(Image, InformationFromTheHeaderOrFromTheFirstLock) {
  TempDir dir;
  const std::string path = dir.file("picture.png");
  {
    // The enclosing block closes the stream, which flushes every byte before the image opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> png = patternPng();
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
  }
  auto file = std::make_shared<Image>();
  file->setPath(path.c_str(), false);
  file->setSource(std::make_shared<FileStreamSrc>(path, kOpenBuffered, defaultFileSystem()));
  // No lock is taken on this image: its size and channel count come from the file's header.
  EXPECT_TRUE(file->infoValid());
  EXPECT_EQ(file->size().x, kWidth);
  EXPECT_EQ(file->size().y, kHeight);
  EXPECT_EQ(file->channelCount(), 4u);

  // No extension to go by: a full load is asked for, and without a format it
  // tells nothing until a lock decodes the picture.
  auto memory = imageOf(patternPng());
  LogCapture capture;
  EXPECT_EQ(memory->size().x, 0u);
  EXPECT_EQ(capture.messages(), "Full load required for Image::getImageInfo(): \n");
  IImageBuffer* buffer = memory->lockBuffer();
  ASSERT_NE(buffer, nullptr);
  // The same question that gave 0 before is answered now, because the lock has decoded the
  // picture.
  EXPECT_EQ(memory->size().y, kHeight);
  memory->unlockBuffer(buffer);
}

TEST(Image, CacheByPath) {
  auto image = std::make_shared<Image>();
  image->setPath("cache/test/a.png", true);
  EXPECT_EQ(imageCache().get("cache/test/a.png", nullptr), image);
  // A new path moves the entry: the old key finds nothing afterwards.
  image->setPath("cache/test/b.png", true);
  EXPECT_EQ(imageCache().get("cache/test/a.png", nullptr), nullptr);
  EXPECT_EQ(imageCache().get("cache/test/b.png", nullptr), image);
  // A null path takes the image out of the cache and reads back as an empty string.
  image->setPath(nullptr, true);
  EXPECT_EQ(imageCache().get("cache/test/b.png", nullptr), nullptr);
  EXPECT_EQ(image->path(), "");

  image->setPath("cache/test/c.png", true);
  // Kept only as a key for the removal below. Once the image is reset the pointer must not be
  // dereferenced.
  Image* address = image.get();
  // This drops the last owner: the cache does not keep a registered image alive.
  image.reset();
  EXPECT_EQ(imageCache().get("cache/test/c.png", nullptr), nullptr);
  EXPECT_FALSE(imageCache().remove(address)) << "the image took itself out";

  Image unowned;
  // Registering needs a shared_ptr to the image itself. An image on the stack has no such owner,
  // hence the bad_weak_ptr.
  EXPECT_THROW(unowned.setPath("cache/test/d.png", true), std::bad_weak_ptr);
}

template <class OArchive, class IArchive>
std::shared_ptr<Image> roundTrip(const std::shared_ptr<Image>& image) {
  std::stringstream archive;
  {
    // The inner block matters: Boost finishes writing when the output archive is destroyed, so
    // that must happen before the stream is read.
    OArchive out(archive);
    out << image;
  }
  IArchive in(archive);
  std::shared_ptr<Image> loaded;
  in >> loaded;
  return loaded;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failed one ends
// only this helper, not the calling test.
template <class OArchive, class IArchive>
void checkArchiveForms() {
  TempDir dir;
  const std::string path = dir.file("stored.png");
  const std::vector<char> png = patternPng();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
  }
  auto image = std::make_shared<Image>();
  // Registered on purpose: the loaded copy has the same path, and the cache must go on answering
  // with this image.
  image->setPath(path.c_str(), true);
  image->setSource(std::make_shared<FileStreamSrc>(path, kOpenBuffered, defaultFileSystem()));
  ASSERT_TRUE(image->infoValid());

  std::shared_ptr<Image> loaded = roundTrip<OArchive, IArchive>(image);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->path(), path);
  EXPECT_NE(std::dynamic_pointer_cast<VectorStreamSrc>(loaded->source()), nullptr)
      << "the file's bytes travel in the archive";
  EXPECT_EQ(loaded->encodedBytes(), png);
  EXPECT_EQ(imageCache().get(path, nullptr), image) << "the loaded image is not registered";
  // With the file gone, the size, channels and pixels checked next can only come from the archive.
  std::filesystem::remove(path);
  LogCapture capture;
  EXPECT_EQ(loaded->size().x, kWidth) << "the stored size, without decoding";
  // An empty log also shows that no full load was asked for, which would have left a message.
  EXPECT_EQ(capture.messages(), "");
  EXPECT_EQ(loaded->channelCount(), 4u);
  IImageBuffer* pixels = loaded->lockBuffer();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixelOf(*pixels, 20, 10), patternAt(20, 10));
  loaded->unlockBuffer(pixels);

  // Neither source nor pixels: nothing to store.
  auto empty = std::make_shared<Image>();
  empty->setPath("nowhere.png", false);
  std::shared_ptr<Image> emptyLoaded = roundTrip<OArchive, IArchive>(empty);
  EXPECT_EQ(emptyLoaded->path(), "nowhere.png");
  EXPECT_EQ(emptyLoaded->source(), nullptr);

  // Locked pixels without a source are stored as PNG.
  auto pixelsOnly = imageOf(patternPng());
  IImageBuffer* held = pixelsOnly->lockBuffer();
  ASSERT_NE(held, nullptr);
  std::shared_ptr<Image> fromPixels = roundTrip<OArchive, IArchive>(pixelsOnly);
  IImageBuffer* decoded = fromPixels->lockBuffer();
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(pixelOf(*decoded, 36, 0), patternAt(36, 0));
  fromPixels->unlockBuffer(decoded);
  pixelsOnly->unlockBuffer(held);
}

TEST(ImageArchive, TextRoundTrip) {
  checkArchiveForms<boost::archive::text_oarchive, boost::archive::text_iarchive>();
}

TEST(ImageArchive, BinaryRoundTrip) {
  checkArchiveForms<boost::archive::binary_oarchive, boost::archive::binary_iarchive>();
}

TEST(ImageArchive, AStoredEmptyByteListReadsThePath) {
  TempDir dir;
  const std::string path = dir.file("beside.png");
  const std::vector<char> png = patternPng();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
  }
  // An image whose source is empty stores an empty list: on loading the
  // file at the path is read.
  auto image = std::make_shared<Image>();
  image->setPath(path.c_str(), false);
  // Unlike an image with no source at all, this one has a source that holds no bytes.
  image->setSource(std::make_shared<VectorStreamSrc>(std::vector<char>{}));
  std::shared_ptr<Image> loaded =
      roundTrip<boost::archive::binary_oarchive, boost::archive::binary_iarchive>(image);
  // The type of the source tells the two cases apart: bytes from the archive give a
  // VectorStreamSrc, the fallback a FileStreamSrc.
  EXPECT_NE(std::dynamic_pointer_cast<FileStreamSrc>(loaded->source()), nullptr);
  EXPECT_EQ(loaded->encodedBytes(), png);

  // A cut archive fails with the archive's exception and leaves the image it
  // was read into as it was.
  std::stringstream whole;
  {
    boost::archive::text_oarchive out(whole);
    // Stored as an object, not through a shared_ptr, so that it can be read into the existing
    // target below.
    const Image& stored = *image;
    out << stored;
  }
  const std::string text = whole.str();
  // Only the last 20 characters go, so loading fails late, and target must still show nothing of
  // what was read before.
  std::stringstream cut(text.substr(0, text.size() - 20));
  boost::archive::text_iarchive in(cut);
  Image target;
  target.setPath("kept.png", false);
  EXPECT_THROW(in >> target, std::exception);
  EXPECT_EQ(target.path(), "kept.png");
  EXPECT_EQ(target.source(), nullptr);
}

// Images made, registered, decoded and dropped on several threads at once
// share one FreeImage set-up and one image cache.
TEST(Image, ImagesOnSeveralThreads) {
  const std::vector<char> png = patternPng();
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before those variables go.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Each thread reuses three paths of its own: i = 0, 3, 6 and 9 share one. The earlier
        // image is destroyed at the end of its pass, before its path comes round again.
        const std::string path = "threads/" + std::to_string(t) + "/" + std::to_string(i % 3);
        auto image = imageOf(png);
        image->setPath(path.c_str(), true);
        if (IImageBuffer* b = image->lockBuffer()) {
          ++decoded;
          image->unlockBuffer(b);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads with ten passes each: every lock has to succeed to reach 40.
  EXPECT_EQ(decoded.load(), 40);
  EXPECT_EQ(imageCache().get("threads/0/0", nullptr), nullptr);
}

}  // namespace
