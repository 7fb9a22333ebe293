#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/NativeManager.h"
#include "imaging/Image.h"
#include "scenebind/ImageClasses.h"
#include "scenebind/SceneClasses.h"

namespace image_binding_test {

using namespace scenebind;
using imaging::Image;
using imaging::imageCache;

// Class keys as Java would hand them out.
constexpr uint32_t kImageClass = 3201;
constexpr uint32_t kManagerClass = 3202;

void registerKeys() {
  registerNativeClasses();
  NativeManager::registerClassKey(kImageClass, "quenvale.scene3d.nativebuffered.NativeImage");
  NativeManager::registerClassKey(kManagerClass, "quenvale.scene3d.nativebuffered.NativeImageMgr");
}

enum Static : uint32_t { Put = 0, RemoveImage = 1, Remove = 2, Get = 3 };

class Batch {
 public:
  Batch& create(uint32_t key) { return byte(0).u32(kImageClass).u32(key).counted(); }
  Batch& remove(uint32_t key) { return byte(1).u32(key).counted(); }
  Batch& call(uint32_t key, uint32_t method) {
    return byte(3).u32(kImageClass).u32(key).u32(method).counted();
  }
  Batch& manager(Static method) { return byte(4).u32(kManagerClass).u32(method).counted(); }
  Batch& connect(uint32_t key, uint64_t address) {
    return byte(5).u32(kImageClass).u32(key).put(address).counted();
  }
  Batch& text(const std::u16string& units) {
    u32(static_cast<uint32_t>(units.size()));
    for (char16_t unit : units) put(unit);
    return *this;
  }
  Batch& putImage(std::u16string_view path, uint32_t image) {
    return manager(Put).text(std::u16string(path)).u32(image);
  }
  Batch& get(std::u16string_view path) { return manager(Get).text(std::u16string(path)); }
  template <class T>
  Batch& put(const T& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
    return *this;
  }
  Batch& byte(uint8_t v) { return put(v); }
  Batch& u32(uint32_t v) { return put(v); }
  std::vector<unsigned char> run() {
    std::vector<unsigned char> reply(256);
    NativeManager::dispatch(nullptr, bytes_.data(), bytes_.size(), reply.data(), reply.size(),
                            count_, false, 0, 0);
    return reply;
  }

 private:
  Batch& counted() {
    ++count_;
    return *this;
  }
  std::vector<unsigned char> bytes_;
  uint32_t count_ = 0;
};

// The ObjectRef replies of a batch, in order: the object key of each image found, -1 for none.
// The addresses of the images among the first count found ones that Java holds no key of: the
// bridge hands them back unkeyed and keeps them until Java connects them.
std::vector<uint64_t> handedBack(const std::vector<unsigned char>& reply, size_t count) {
  std::vector<uint64_t> addresses;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t classKey;
    std::memcpy(&classKey, reply.data() + at, 4);
    at += 4;
    if (classKey == -1) continue;
    uint32_t objectKey;
    std::memcpy(&objectKey, reply.data() + at, 4);
    uint64_t address;
    std::memcpy(&address, reply.data() + at + 4, 8);
    at += 12;
    if (objectKey == 0) addresses.push_back(address);
  }
  return addresses;
}

std::vector<int64_t> foundKeys(const std::vector<unsigned char>& reply, size_t count) {
  std::vector<int64_t> keys;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t classKey;
    std::memcpy(&classKey, reply.data() + at, 4);
    at += 4;
    if (classKey == -1) {
      keys.push_back(-1);
      continue;
    }
    EXPECT_EQ(classKey, static_cast<int32_t>(kImageClass));
    uint32_t objectKey;
    std::memcpy(&objectKey, reply.data() + at, 4);
    at += 12;
    keys.push_back(objectKey);
  }
  return keys;
}

TEST(ImageBindingTest, TheCacheThroughPutGetAndRemove) {
  registerKeys();
  const uint32_t a = 64001, b = 64002;
  Batch make;
  make.create(a).create(b);
  make.putImage(u"p/one.png", a).putImage(u"p/one.png", a).putImage(u"p/one.png", b);
  make.putImage(u"p/two.png", a);
  // Unknown image keys (0 included) do nothing, and the calls after them are read in place.
  make.putImage(u"p/none.png", 0).putImage(u"p/none.png", 987003);
  make.manager(RemoveImage).u32(987004);
  make.get(u"p/one.png").get(u"p/two.png").get(u"p/none.png").get(u"p/missing.png");
  make.get(std::u16string(u"p/two.png\0zz", 12));
  EXPECT_EQ(foundKeys(make.run(), 5), (std::vector<int64_t>{a, a, -1, -1, a}))
      << "the oldest live image of a path; a path ends at its first zero unit";

  // Put twice under one path, a is listed there once: removing it by address from the path it
  // was put under last (p/two.png) leaves p/one.png's entry, after which b is the only one.
  Batch second;
  second.manager(RemoveImage).u32(a);
  second.get(u"p/two.png").get(u"p/one.png");
  second.manager(Remove).text(u"p/one.png");
  second.get(u"p/one.png");
  EXPECT_EQ(foundKeys(second.run(), 3), (std::vector<int64_t>{-1, a, -1}));

  // An image deleted through the bridge (and destroyed) is found no more.
  Batch third;
  third.putImage(u"p/three.png", b).remove(b).get(u"p/three.png");
  EXPECT_EQ(foundKeys(third.run(), 1), (std::vector<int64_t>{-1}));

  // No path looks nothing up, even with an image under the empty path; removing no path
  // removes the empty path.
  Batch empty;
  empty.putImage(u"", a).get(u"");
  EXPECT_EQ(foundKeys(empty.run(), 1), (std::vector<int64_t>{-1}));
  EXPECT_EQ(imageCache().get("", nullptr), NativeImageNatives::header()->get(a));
  Batch removeEmpty;
  removeEmpty.manager(Remove).u32(0);
  removeEmpty.run();
  EXPECT_EQ(imageCache().get("", nullptr), nullptr);

  Batch drop;
  drop.remove(a);
  drop.run();
}

TEST(ImageBindingTest, SetPathRegistersTheImageUnderItsPath) {
  registerKeys();
  const uint32_t image = 64101;
  Batch b;
  b.create(image);
  b.call(image, 0);  // does nothing and reads nothing
  b.call(image, 1).text(u"q/\u00e9t\u00e9.png");
  b.get(u"q/\u00e9t\u00e9.png");
  EXPECT_EQ(foundKeys(b.run(), 1), (std::vector<int64_t>{image}));
  std::shared_ptr<Image> held = NativeImageNatives::header()->get(image);
  EXPECT_EQ(held->path(), "q/\xc3\xa9t\xc3\xa9.png");

  // A new path moves it; no path leaves it out of the cache.
  Batch moved;
  moved.call(image, 1).text(u"q/b.png").get(u"q/\u00e9t\u00e9.png").get(u"q/b.png");
  EXPECT_EQ(foundKeys(moved.run(), 2), (std::vector<int64_t>{-1, image}));
  Batch cleared;
  cleared.call(image, 1).u32(0).get(u"q/b.png");
  EXPECT_EQ(foundKeys(cleared.run(), 1), (std::vector<int64_t>{-1}));
  EXPECT_EQ(held->path(), "");
  Batch drop;
  drop.remove(image);
  drop.run();
}

// Images die on other threads (as Java's finalisers drop them) while the dispatching thread
// puts, finds and removes images of the same paths: the process-wide cache stays whole, and
// once every image is gone it keeps no address of any of them.
TEST(ImageBindingTest, ImagesDieOnOtherThreadsWhileTheBridgeUsesTheCache) {
  registerKeys();
  const uint64_t objectsBefore = imageCache().objectCount();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&stop, t] {
      for (int i = 0; !stop.load() || i < 200; ++i) {
        auto image = std::make_shared<Image>();
        const std::string path = "race/" + std::to_string((t + i) % 4) + ".png";
        image->setPath(path.c_str(), true);
        if (i % 3 == 0) imageCache().add("race/shared.png", image);
        (void)imageCache().keyCount();
      }
    });
  }
  uint32_t key = 64200;
  for (int round = 0; round < 150; ++round) {
    Batch b;
    const uint32_t image = ++key;
    const std::u16string path = u"race/" + std::u16string(1, u'0' + round % 4) + u".png";
    b.create(image).putImage(path, image).putImage(u"race/shared.png", image);
    b.get(path).get(u"race/shared.png");
    if (round % 5 == 0) b.manager(Remove).text(path);
    if (round % 7 == 0) b.manager(Remove).text(u"race/shared.png");
    b.manager(RemoveImage).u32(image).remove(image);
    const std::vector<unsigned char> reply = b.run();
    std::vector<int64_t> found = foundKeys(reply, 2);
    EXPECT_NE(found[0], -1) << "the image just put under the path is live";
    // An image of another thread found under the shared path comes back unkeyed. Java connects
    // every object handed back and drops it later; so does the test, or the bridge would keep it.
    for (uint64_t address : handedBack(reply, 2)) {
      Batch connect;
      const uint32_t handed = ++key;
      connect.connect(handed, address).remove(handed);
      connect.run();
    }
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(imageCache().objectCount(), objectsBefore);
  Batch after;
  for (int i = 0; i < 4; ++i) after.get(u"race/" + std::u16string(1, u'0' + i) + u".png");
  after.get(u"race/shared.png");
  EXPECT_EQ(foundKeys(after.run(), 5), (std::vector<int64_t>(5, -1)));
}

}  // namespace image_binding_test
