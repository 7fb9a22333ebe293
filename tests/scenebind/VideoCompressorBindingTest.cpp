// The video compressor classes through the command bridge, as Java sends their calls: the lists
// of the production backend, the settings of a listed compressor with the setters' answers, the
// fallbacks of an object Java created itself, and an unknown property id failing its batch.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeManager.h"
#include "scenebind/SceneClasses.h"
#include "scenebind/VideoClasses.h"

namespace video_compressor_binding_test {

using namespace scenebind;

constexpr uint32_t kCompressorClass = 8101;
constexpr uint32_t kListerClass = 8102;
constexpr unsigned char kUntouched = 0xAB;

void registerKeys() {
  registerNativeClasses();
  NativeManager::registerClassKey(kCompressorClass,
                                  "quenvale.scene3d.nativebuffered.VideoCompressor");
  NativeManager::registerClassKey(kListerClass, "quenvale.scene3d.nativebuffered.VideoCompressors");
}

using bridgebatch::Batch;

struct Ref {
  int32_t classKey;
  uint32_t objectKey;
  uint64_t address;
};

// The ObjectRefs of a list reply.
std::vector<Ref> refsOf(const std::vector<unsigned char>& reply) {
  std::vector<Ref> refs(static_cast<size_t>(bridgebatch::replyAt<int32_t>(reply, 0)));
  for (size_t i = 0; i < refs.size(); ++i) {
    const size_t offset = 4 + 16 * i;
    refs[i] = {bridgebatch::replyAt<int32_t>(reply, offset),
               bridgebatch::replyAt<uint32_t>(reply, offset + 4),
               bridgebatch::replyAt<uint64_t>(reply, offset + 8)};
  }
  return refs;
}

std::u16string stringAt(const std::vector<unsigned char>& reply, size_t offset) {
  std::u16string text(static_cast<size_t>(bridgebatch::replyAt<int32_t>(reply, offset)), u'\0');
  std::memcpy(text.data(), reply.data() + offset + 4, 2 * text.size());
  return text;
}

bool endsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One test for both listings of the backend, which are slow to make (every candidate encoder is
// opened): the list twice, then the settings of the first list's compressors.
TEST(VideoCompressorBinding, ListsTheBackendsCompressorsAsNewObjectsThatTakeSettings) {
  registerKeys();
  Batch twice;
  twice.create(kListerClass, 8200);
  twice.call(kListerClass, 8200, 0).put(int32_t{0});
  twice.call(kListerClass, 8200, 0).put(int32_t{0});
  twice.remove(8200);
  const std::vector<unsigned char> reply = twice.run(1 << 14, kUntouched);
  const std::vector<Ref> first = refsOf(reply);
  const size_t secondAt = 4 + 16 * first.size();
  const std::vector<Ref> second = refsOf(std::vector<unsigned char>(
      reply.begin() + static_cast<std::ptrdiff_t>(secondAt), reply.end()));
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(reply[secondAt + 4 + 16 * second.size()], kUntouched);
  for (size_t i = 0; i < first.size(); ++i) {
    // The class key Java gave VideoCompressor (another test of the program may have given it
    // first).
    EXPECT_NE(first[i].classKey, -1);
    EXPECT_EQ(first[i].classKey, first[0].classKey);
    EXPECT_EQ(second[i].classKey, first[0].classKey);
    EXPECT_EQ(first[i].objectKey, 0u) << "a listed object has no key until Java connects it";
    EXPECT_EQ(second[i].objectKey, 0u);
    EXPECT_NE(first[i].address, second[i].address) << "each listing makes new objects";
  }

  // Connected, both lists answer the same names, the pseudo entry for uncompressed frames first,
  // then the encoders, named with their codec's short name in parentheses.
  const auto cls = static_cast<uint32_t>(first[0].classKey);
  auto keyOf = [](size_t list, size_t i) {
    return 8300 + 1000 * static_cast<uint32_t>(list) + static_cast<uint32_t>(i);
  };
  Batch connect;
  for (size_t i = 0; i < first.size(); ++i) {
    connect.connect(cls, keyOf(0, i), first[i].address);
    connect.connect(cls, keyOf(1, i), second[i].address);
  }
  connect.run(4096, kUntouched);
  Batch names;
  for (size_t i = 0; i < first.size(); ++i) {
    for (size_t list : {0, 1}) {
      names.call(kCompressorClass, keyOf(list, i), 0).u32(kVideoPropertyName);
      names.call(kCompressorClass, keyOf(list, i), 0).u32(kVideoPropertyUncompressed);
    }
  }
  const std::vector<unsigned char> named = names.run(1 << 14, kUntouched);
  size_t offset = 0;
  std::vector<std::u16string> listed[2];
  for (size_t i = 0; i < first.size(); ++i) {
    for (size_t list : {0, 1}) {
      listed[list].push_back(stringAt(named, offset));
      offset += 4 + 2 * listed[list].back().size();
      EXPECT_EQ(named[offset], i == 0 ? 1 : 0) << "uncompressed flag of entry " << i;
      offset += 1;
    }
  }
  EXPECT_EQ(named[offset], kUntouched);
  EXPECT_EQ(listed[0], listed[1]);
  size_t mpeg4 = 0;
  for (size_t i = 1; i < listed[0].size(); ++i) {
    EXPECT_TRUE(endsWith(listed[0][i], u")")) << "entry " << i;
    if (endsWith(listed[0][i], u"(mpeg4)")) mpeg4 = i;
  }
  ASSERT_NE(mpeg4, 0u) << "MPEG-4 part 2 is in every build of the backend";

  // Each setter answers whether the compressor took the value; a refused value leaves the one
  // in force. The pseudo entry takes no setting, and the name is not set.
  Batch settings;
  settings.call(kCompressorClass, keyOf(0, 0), 1).u32(kVideoPropertyQuality).put(0.5);
  settings.call(kCompressorClass, keyOf(0, 0), 1).u32(kVideoPropertyBitRate).put(int32_t{900000});
  const uint32_t encoder = keyOf(0, mpeg4);
  settings.call(kCompressorClass, encoder, 1).u32(kVideoPropertyName);
  settings.call(kCompressorClass, encoder, 2).u32(kVideoPropertyBitRate);
  settings.call(kCompressorClass, encoder, 1).u32(kVideoPropertyBitRate).put(int32_t{900000});
  settings.call(kCompressorClass, encoder, 0).u32(kVideoPropertyBitRate);
  settings.call(kCompressorClass, encoder, 1).u32(kVideoPropertyBitRate).put(int32_t{0});
  settings.call(kCompressorClass, encoder, 0).u32(kVideoPropertyBitRate);
  settings.call(kCompressorClass, encoder, 3).u32(kVideoPropertyBitRate);
  settings.call(kCompressorClass, encoder, 1).u32(kVideoPropertyQuality).put(0.6);
  settings.call(kCompressorClass, encoder, 0).u32(kVideoPropertyQuality);
  settings.call(kCompressorClass, encoder, 3).u32(kVideoPropertyQuality);
  settings.call(kCompressorClass, encoder, 4).put(int64_t{0});
  const std::vector<unsigned char> set = settings.run(4096, kUntouched);
  EXPECT_EQ(set[0], 0) << "uncompressed frames take no quality";
  EXPECT_EQ(set[1], 0) << "nor a bit rate";
  EXPECT_EQ(set[2], 0) << "the name is not set";
  EXPECT_EQ(set[3], 1) << "the encoder takes a bit rate";
  EXPECT_EQ(set[4], 1);
  EXPECT_EQ(bridgebatch::replyAt<int32_t>(set, 5), 900000);
  EXPECT_EQ(set[9], 0) << "a bit rate of 0 is refused";
  EXPECT_EQ(bridgebatch::replyAt<int32_t>(set, 10), 900000);
  EXPECT_GE(bridgebatch::replyAt<int32_t>(set, 14), 0) << "the default bit rate";
  EXPECT_EQ(set[18], 1);
  EXPECT_EQ(bridgebatch::replyAt<double>(set, 19), 0.6);
  EXPECT_EQ(bridgebatch::replyAt<double>(set, 27), 0.75);
  EXPECT_EQ(set[35], 0) << "no configuration dialog";
  EXPECT_EQ(set[36], kUntouched);

  Batch cleanup;
  for (size_t i = 0; i < first.size(); ++i) cleanup.remove(keyOf(0, i)).remove(keyOf(1, i));
  cleanup.run(4096, kUntouched);
}

TEST(VideoCompressorBinding, OtherKindsAndAnAbsentRuntimeListNothing) {
  registerKeys();
  // Kind 1 is the optional codec runtime, which this platform does not have.
  for (int32_t kind : {1, 2, -1, 1 << 30}) {
    Batch list;
    list.create(kListerClass, 8210).call(kListerClass, 8210, 0).put(kind).remove(8210);
    const std::vector<unsigned char> reply = list.run(4096, kUntouched);
    EXPECT_EQ(bridgebatch::replyAt<int32_t>(reply, 0), 0) << "kind " << kind;
    EXPECT_EQ(reply[4], kUntouched) << "kind " << kind << " writes only the count";
  }
}

// An object Java created itself holds no compressor: every call reads its arguments as sent and
// answers the fallback, and the call after it in the batch still runs.
TEST(VideoCompressorBinding, AJavaCreatedCompressorAnswersTheFallbacks) {
  registerKeys();
  constexpr uint32_t kKey = 8230;
  Batch create;
  create.create(kCompressorClass, kKey).run(4096, kUntouched);

  struct Case {
    const char* what;
    uint32_t method;
    std::vector<unsigned char> args;
    std::vector<unsigned char> reply;
  };
  auto id = [](uint32_t v) {
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto with = [](std::vector<unsigned char> head, const auto& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    head.insert(head.end(), p, p + sizeof value);
    return head;
  };
  const std::vector<unsigned char> none;
  const std::vector<unsigned char> zero1{0}, zero4(4, 0), zero8(8, 0);
  const Case cases[] = {
      {"name", 0, id(kVideoPropertyName), zero4},
      {"uncompressed", 0, id(kVideoPropertyUncompressed), zero1},
      {"quality", 0, id(kVideoPropertyQuality), zero8},
      {"bit rate", 0, id(kVideoPropertyBitRate), zero4},
      {"key-frame rate", 0, id(kVideoPropertyKeyFrameRate), zero4},
      {"set name", 1, id(kVideoPropertyName), zero1},
      {"set uncompressed", 1, id(kVideoPropertyUncompressed), zero1},
      {"set quality", 1, with(id(kVideoPropertyQuality), 0.5), zero1},
      {"set bit rate", 1, with(id(kVideoPropertyBitRate), int32_t{900000}), zero1},
      {"set key-frame rate", 1, with(id(kVideoPropertyKeyFrameRate), int32_t{25}), zero1},
      {"name supported", 2, id(kVideoPropertyName), none},
      {"quality supported", 2, id(kVideoPropertyQuality), zero1},
      {"bit rate supported", 2, id(kVideoPropertyBitRate), zero1},
      {"key-frame rate supported", 2, id(kVideoPropertyKeyFrameRate), zero1},
      {"uncompressed default", 3, id(kVideoPropertyUncompressed), none},
      {"quality default", 3, id(kVideoPropertyQuality), zero8},
      {"bit rate default", 3, id(kVideoPropertyBitRate), zero4},
      {"key-frame rate default", 3, id(kVideoPropertyKeyFrameRate), zero4},
      {"config dialog", 4, with(none, int64_t{77}), zero1},
      {"show config dialog", 5, with(none, int64_t{77}), none},
      {"about dialog", 6, with(none, int64_t{77}), zero1},
      {"show about dialog", 7, with(none, int64_t{77}), none},
  };
  for (const Case& c : cases) {
    Batch batch;
    batch.call(kCompressorClass, kKey, c.method);
    for (unsigned char b : c.args) batch.byte(b);
    // The call after it: the key-frame rate's fallback, four zero bytes.
    batch.call(kCompressorClass, kKey, 0).u32(kVideoPropertyKeyFrameRate);
    const std::vector<unsigned char> reply = batch.run(4096, kUntouched);
    std::vector<unsigned char> expected = c.reply;
    expected.insert(expected.end(), 4, 0);
    expected.push_back(kUntouched);
    EXPECT_EQ(std::vector<unsigned char>(reply.begin(), reply.begin() + expected.size()), expected)
        << c.what;
  }
  Batch cleanup;
  cleanup.remove(kKey).run(4096, kUntouched);
}

// An id outside the table fails the batch at that call: the value after it is never taken for a
// command, and nothing after the call runs.
TEST(VideoCompressorBinding, AnUnknownPropertyIdFailsTheBatch) {
  registerKeys();
  constexpr uint32_t kKey = 8240, kAfter = 8241;
  for (uint32_t method : {0u, 1u, 2u, 3u}) {
    Batch batch;
    batch.create(kCompressorClass, kKey);
    batch.call(kCompressorClass, kKey, method).u32(12345).put(int32_t{0});
    batch.create(kCompressorClass, kAfter);
    EXPECT_THROW(batch.run(), std::invalid_argument) << "method " << method;
    EXPECT_NE(VideoCompressorNatives::header()->get(kKey), nullptr);
    EXPECT_EQ(VideoCompressorNatives::header()->get(kAfter), nullptr) << "method " << method;
    Batch cleanup;
    cleanup.remove(kKey).run(4096, kUntouched);
  }
}

}  // namespace video_compressor_binding_test
