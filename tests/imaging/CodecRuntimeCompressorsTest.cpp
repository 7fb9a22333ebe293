/*
 * Checks how video compressors are listed and configured, using a fake codec runtime in place of a
 * real one. The runtime's script carries both directions of a test: failAt names the calls that
 * are to fail, and log records the calls that arrived. Tests of the listing go through a probe and
 * an enumeration, while tests of a single compressor build it through Rig. These build the
 * compressor first, then clear the log or set failAt where needed, so that the set-up calls
 * neither fail nor mix with the call under test. Getters report a value that equals the default as
 * its negative, which is why many expected values are below zero.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "FakeMedia.h"
#include "imaging/video/WMVCompressor.h"
#include "support/LogCapture.h"

namespace codec_runtime_compressors_test {

using namespace fakemedia;
using Strings = std::vector<std::string>;

TEST(CodecRuntimeCompressors, AbsentRuntimeGivesEmptyListsAndOneMessage) {
  auto runtime = std::make_shared<FakeRuntime>();
  runtime->script.failAt = {"load"};
  CodecRuntimeProbe probe(runtime);
  LogCapture capture;
  // Both listings share one probe, so the failed load has to be remembered there: the second
  // listing neither tries again nor prints again, and the log holds a single "load".
  WMVCompressorEnum first(probe);
  WMVCompressorEnum second(probe);
  EXPECT_EQ(capture.messages(), "Error loading lib: fake\n");
  EXPECT_TRUE(first.compressors().empty());
  EXPECT_TRUE(second.compressors().empty());
  EXPECT_EQ(runtime->script.log, (Strings{"load"}));
  EXPECT_EQ(first.find(u"x", nullptr), -1);
}

TEST(CodecRuntimeCompressors, ProductionListIsEmptyAndLoadsNothing) {
  LogCapture capture;
  auto list = makeVideoCompressorEnum(kCodecRuntimeCompressors);
  auto again = makeVideoCompressorEnum(kCodecRuntimeCompressors);
  // Read after both lists are made, so a message repeated by the second one would be counted too.
  const std::string printed = capture.messages();
  EXPECT_TRUE(list->compressors().empty());
  EXPECT_TRUE(again->compressors().empty());
  // Printed at most once per process (another test may have asked first).
  EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 1);
  // An unknown kind of list is reported by an exception, not by an empty list.
  EXPECT_THROW(makeVideoCompressorEnum(2), std::invalid_argument);
}

TEST(CodecRuntimeCompressors, CodecsThatRefuseTheSetUpAreLeftOut) {
  struct Case {
    const char* what;
    // Calls that fail, written as the script logs them, with the codec name and arguments where
    // the call has them.
    std::set<std::string> failAt;
    Strings expected;
  };
  // A failure that concerns the whole list leaves it empty. A failure on B drops B alone, and A
  // and C keep their order.
  const Case cases[] = {
      {"all", {}, {"A", "B", "C"}},
      {"no codec list", {"createCodecInfo"}, {}},
      {"no count", {"getVideoCodecCount"}, {}},
      {"name length unreadable", {"getNameLength B"}, {"A", "C"}},
      {"name unreadable", {"getName B"}, {"A", "C"}},
      {"variable bit rate refused", {"setting B _VBRENABLED 1"}, {"A", "C"}},
      {"one pass refused", {"setting B _PASSESUSED 1"}, {"A", "C"}},
      {"no format", {"getFormat B 0"}, {"A", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto runtime = std::make_shared<FakeRuntime>();
    runtime->codecNames = {"A", "B", "C"};
    runtime->script.failAt = c.failAt;
    CodecRuntimeProbe probe(runtime);
    WMVCompressorEnum list(probe);
    Strings names;
    for (const auto& comp : list.compressors()) names.push_back(narrow(comp->name()));
    EXPECT_EQ(names, c.expected);
  }
}

// One codec "A" of a fake runtime, as a listing sets it up.
struct Rig {
  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
  // Kept from the last make() so that a test can change the fake's stored properties behind the
  // compressor's back.
  std::shared_ptr<FakeStreamConfig3> config;
  std::unique_ptr<WMVCompressor> make(bool vbr = true, bool withVault = true) {
    config = std::make_shared<FakeStreamConfig3>(runtime->script, "A", withVault);
    return std::make_unique<WMVCompressor>(runtime, u"A", config, vbr);
  }
};

TEST(CodecRuntimeCompressors, NewCompressorIsSetForVariableBitRateAndReportsDefaultsNegated) {
  Rig rig;
  auto a = rig.make();
  // The whole sequence is compared, so order and repeats matter. 4294967295 is the largest
  // unsigned 32-bit value, and the bit rate of 1 is a placeholder, as quality governs variable bit
  // rate.
  EXPECT_EQ(rig.runtime->script.lines("A.set"),
            (Strings{"A.setBufferWindow 4294967295", "A.setProperty _VBRENABLED 1",
                     "A.setProperty _RMAX 0", "A.setProperty _BMAX 0", "A.setBitrate 1",
                     "A.setMediaType 1", "A.setProperty _VBRQUALITY 75"}));
  EXPECT_TRUE(a->isVbr());
  // The 75 percent sent above is the default, so it reads as -0.75 and not 0.75.
  EXPECT_EQ(a->quality(), -0.75);
  EXPECT_EQ(a->bitRate(), 1);
  EXPECT_EQ(a->keyFrameRate(), -300);
  EXPECT_EQ(a->defaultQuality(), -0.75);
  EXPECT_EQ(a->defaultBitRate(), -1000000);
  EXPECT_EQ(a->defaultKeyFrameRate(), -300);
  EXPECT_TRUE(a->supportsQuality());
  EXPECT_TRUE(a->supportsKeyFrameRate());
  EXPECT_FALSE(a->supportsBitRate());
  EXPECT_FALSE(a->isUncompressed());
  EXPECT_FALSE(a->hasConfigDialog(1));
  EXPECT_FALSE(a->hasAboutDialog(1));
}

TEST(CodecRuntimeCompressors, KeyFrameIntervalIsKeptHere) {
  // Any negative input selects the default of 300, so -5 reads as -300. Setting 300 outright reads
  // the same, while 0 is a value of its own and stays 0.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {-5, -300}, {120, 120}, {300, -300}, {0, 0}, {-1, -300}};
  for (const auto& [set, read] : cases) {
    SCOPED_TRACE(set);
    Rig rig;
    auto a = rig.make();
    rig.runtime->script.log.clear();
    EXPECT_TRUE(a->setKeyFrameRate(set));
    EXPECT_EQ(a->keyFrameRate(), read);
    // The interval is held in the compressor, so setting it must send nothing to the runtime.
    EXPECT_TRUE(rig.runtime->script.log.empty());
  }
}

TEST(CodecRuntimeCompressors, QualityIsClampedAppliedAndAnsweredTruthfully) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    bool vbr, vault;
    double quality;
    std::set<std::string> failAt;
    bool result;
    Strings sent;  // quality writes to the runtime
    // Quality read afterwards. After a refusal it is the earlier value, which is the negated
    // default here.
    double readBack;
  };
  // Rounding matters for 0.29: times 100 it is slightly below 29 in a double, and truncation would
  // send 28. The clamp must come before the conversion to an integer, since 4.3e7 times 100
  // exceeds 32 bits. Without a vault, quality goes through setQuality even under variable bit
  // rate.
  const Case cases[] = {
      {"default under variable rate",
       true,
       true,
       -1.0,
       {},
       true,
       {"A.setProperty _VBRQUALITY 75"},
       -0.75},
      {"set", true, true, 0.4, {}, true, {"A.setProperty _VBRQUALITY 40"}, 0.4},
      {"rounded to whole percent",
       true,
       true,
       0.29,
       {},
       true,
       {"A.setProperty _VBRQUALITY 29"},
       0.29},
      {"beyond 1 clamped", true, true, 4.3e7, {}, true, {"A.setProperty _VBRQUALITY 100"}, 1.0},
      {"infinity clamped",
       true,
       true,
       std::numeric_limits<double>::infinity(),
       {},
       true,
       {"A.setProperty _VBRQUALITY 100"},
       1.0},
      {"NaN refused", true, true, nan, {}, false, {}, -0.75},
      {"vault refuses",
       true,
       true,
       0.4,
       {"A.setProperty _VBRQUALITY 40"},
       false,
       {"A.setProperty _VBRQUALITY 40"},
       -0.75},
      {"constant rate", false, true, 0.4, {}, true, {"A.setQuality 40"}, 0.4},
      {"constant rate default", false, true, -2.0, {}, true, {"A.setQuality 50"}, -0.5},
      {"constant rate refused",
       false,
       true,
       0.4,
       {"A.setQuality 40"},
       false,
       {"A.setQuality 40"},
       -0.5},
      {"no vault", true, false, 0.4, {}, true, {"A.setQuality 40"}, 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    auto a = rig.make(c.vbr, c.vault);
    // Construction itself writes _VBRQUALITY 75, which would otherwise appear among the sent
    // lines.
    rig.runtime->script.log.clear();
    rig.runtime->script.failAt = c.failAt;
    EXPECT_EQ(a->setQuality(c.quality), c.result);
    // Quality can take either of two routes, so both are gathered; a write on the wrong route or
    // on both fails the comparison.
    Strings sent = rig.runtime->script.lines("A.setProperty _VBRQUALITY");
    for (const auto& l : rig.runtime->script.lines("A.setQuality")) sent.push_back(l);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(a->quality(), c.readBack);
  }
}

TEST(CodecRuntimeCompressors, QualityReadFallsBackToTheMediaProperties) {
  struct Case {
    const char* what;
    std::set<std::string> failAt;
    double expected;
  };
  const Case cases[] = {
      {"from the vault", {}, -0.75},
      {"vault unreadable", {"A.getProperty _VBRQUALITY"}, 0.33},
      {"nothing readable", {"A.getProperty _VBRQUALITY", "A.getQuality"}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    auto a = rig.make();
    // Differs from the vault's 75, so the result shows which source was read: 0.33 can come from
    // the media properties alone. With neither readable, quality reads as 1.0.
    rig.config->props->quality = 33;
    rig.runtime->script.failAt = c.failAt;
    EXPECT_EQ(a->quality(), c.expected);
  }
}

TEST(CodecRuntimeCompressors, BitRateIsAppliedOnlyWhereItCounts) {
  struct Case {
    const char* what;
    bool vbr;
    std::int32_t bitRate;
    std::set<std::string> failAt;
    bool result;
    std::int32_t readBack;
    Strings sent;
  };
  // A negative rate selects the default, so -7 sends 1000000 and reads as -1000000. If setBitrate
  // fails, the media type is not tried and the old rate stays. If the media type fails, the call
  // returns false but the new rate of 500000 remains, as nothing is rolled back.
  const Case cases[] = {
      // Variable bit rate ignores a rate: none is sent, the placeholder stays.
      {"variable rate", true, 500000, {}, false, 1, {}},
      {"constant rate",
       false,
       500000,
       {},
       true,
       500000,
       {"A.setBitrate 500000", "A.setMediaType 500000"}},
      {"default",
       false,
       -7,
       {},
       true,
       -1000000,
       {"A.setBitrate 1000000", "A.setMediaType 1000000"}},
      {"runtime refuses",
       false,
       500000,
       {"A.setBitrate 500000"},
       false,
       -1000000,
       {"A.setBitrate 500000"}},
      {"media type refused",
       false,
       500000,
       {"A.setMediaType 500000"},
       false,
       500000,
       {"A.setBitrate 500000", "A.setMediaType 500000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    auto a = rig.make(c.vbr);
    EXPECT_EQ(a->supportsBitRate(), !c.vbr);
    rig.runtime->script.log.clear();
    rig.runtime->script.failAt = c.failAt;
    EXPECT_EQ(a->setBitRate(c.bitRate), c.result);
    // Lines are grouped by call, so this compares what was sent but not the order between the two
    // calls.
    Strings sent = rig.runtime->script.lines("A.setBitrate");
    for (const auto& l : rig.runtime->script.lines("A.setMediaType")) sent.push_back(l);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(a->bitRate(), c.readBack);
  }
  // A rate the runtime does not report reads as 0.
  Rig rig;
  auto a = rig.make(false);
  rig.runtime->script.failAt = {"A.getBitrate"};
  EXPECT_EQ(a->bitRate(), 0);
}

}  // namespace codec_runtime_compressors_test
