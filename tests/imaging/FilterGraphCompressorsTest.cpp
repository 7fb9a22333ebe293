/*
 * Tests listing, probing and controlling video compressors against a fake media framework that
 * writes the calls it receives to a script log. A case names the calls that are to fail, throw or
 * answer False, builds the object under test, then compares its answers and often the log, so the
 * order and absence of calls are checked too. Listing and chain tests run a test source through a
 * compressor into a multiplexer. Getter, setter and dialog tests take a single compressor from Rig
 * instead. Fault sets must be filled before the code under test runs, as the script is consulted
 * during the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FakeMedia.h"
#include "imaging/video/DSCompressor.h"

namespace filter_graph_compressors_test {

using namespace fakemedia;
using Strings = std::vector<std::string>;

// Keeps the order of the list, so the cases check position as well as presence. A compressor
// without a name gives an empty string and still counts as an entry.
std::vector<std::string> names(const IVideoCompressorEnum& list) {
  Strings out;
  for (const auto& c : list.compressors()) out.push_back(narrow(c->name()));
  return out;
}

// The three sets hold script keys such as "connect src.out0>b.in0", at which the fake fails,
// throws or answers False. A key leaves out the graph number that the log puts in front
// ("g1.connect ..."), so it applies in whichever graph the attempt is made.
struct ListingCase {
  const char* what;
  std::set<std::string> failAt;
  std::set<std::string> throwAt;
  std::set<std::string> falseAt;
  Guid subtype;
  Strings expected;
};

// The pseudo entry does not depend on the framework: with no enumerator, graph, test source or
// multiplexer the list still holds that one entry. A fault in b alone, be it an error or an
// exception, drops b and leaves a and c in order. Unreadable properties cost b only its name, so
// it stays in the list as an empty string.
TEST(FilterGraphCompressors, ListHoldsThePseudoEntryThenTheCompressorsThatConnect) {
  const ListingCase cases[] = {
      {"all connect", {}, {}, {}, kSubtypeAvi, {"Uncompressed RGB", "a", "b", "c"}},
      {"no enumerator", {"enumerate"}, {}, {}, kSubtypeAvi, {"Uncompressed RGB"}},
      {"empty category", {}, {}, {"enumerate"}, kSubtypeAvi, {"Uncompressed RGB"}},
      {"another container", {}, {}, {}, kSubtypeRgb24, {"Uncompressed RGB"}},
      {"no multiplexer", {"createAviMultiplexer"}, {}, {}, kSubtypeAvi, {"Uncompressed RGB"}},
      {"no test source", {"createTestSource"}, {}, {}, kSubtypeAvi, {"Uncompressed RGB"}},
      {"no graph", {"createGraph"}, {}, {}, kSubtypeAvi, {"Uncompressed RGB"}},
      {"b not instantiated",
       {"b.bindToObject"},
       {},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "c"}},
      {"b throws when instantiated",
       {},
       {"b.bindToObject"},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "c"}},
      {"b refuses the source",
       {"connect src.out0>b.in0"},
       {},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "c"}},
      {"b throws while opening",
       {},
       {"connect src.out0>b.in0"},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "c"}},
      {"the multiplexer refuses b",
       {"connect b.out0>mux.in0"},
       {},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "c"}},
      {"b has no properties: no name",
       {"b.bindToStorage"},
       {},
       {},
       kSubtypeAvi,
       {"Uncompressed RGB", "a", "", "c"}},
      {"only a installed", {}, {}, {}, kSubtypeAvi, {"Uncompressed RGB", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new system for each row keeps one row's log and faults out of the next.
    auto system = std::make_shared<FakeSystem>();
    for (const char* n : {"a", "b", "c"}) {
      system->compressors.push_back(FakeFilter::compressor(system->script, n));
    }
    // The sets must be in place before the list is built, because its constructor already
    // enumerates and connects the filters.
    system->script.failAt = c.failAt;
    system->script.throwAt = c.throwAt;
    system->script.falseAt = c.falseAt;
    // This row is recognised by its label. If the text changes in only one of the two places, b
    // and c stay installed and the row fails.
    if (std::string(c.what) == "only a installed") {
      system->compressors.resize(1);
    }
    DSCompressorEnum list(system, c.subtype);
    EXPECT_EQ(names(list), c.expected);
    EXPECT_TRUE(list.compressors()[0]->isUncompressed());
    // An entry count of one would not tell a container that is not tested from a multiplexer that
    // failed, since both give the same list. The log does: for another subtype no multiplexer is
    // even requested.
    if (!(c.subtype == kSubtypeAvi)) {
      EXPECT_TRUE(system->script.lines("createAvi").empty());
    }
    // The listing's own scope is balanced.
    EXPECT_EQ(system->script.lines("init").size(), system->script.lines("uninit").size());
  }
}

// A compressor must have both an input and an output pin to stand between source and multiplexer.
// The two one-ended filters come first in the category, so this also shows that skipping them does
// not end the listing.
TEST(FilterGraphCompressors, FiltersWithoutAnInputOrOutputPinAreNotTested) {
  auto system = std::make_shared<FakeSystem>();
  auto noOutput = std::make_shared<FakeFilter>(system->script, "sink");
  noOutput->addPin(PinDirection::Input);
  auto noInput = std::make_shared<FakeFilter>(system->script, "source");
  noInput->addPin(PinDirection::Output);
  system->compressors = {noOutput, noInput, FakeFilter::compressor(system->script, "a")};
  DSCompressorEnum list(system, kSubtypeAvi);
  EXPECT_EQ(names(list), (Strings{"Uncompressed RGB", "a"}));
  // One source for three filters means that only a was tried. The names alone would also match if
  // the other two had been tried and had failed to connect.
  EXPECT_EQ(system->script.lines("createTestSource").size(), 1u);
}

// The search fixes an input and an output pin of enc together, with the input in the outer loop.
// in0 is refused twice, once for out0 (g1) and once for out1 (g2); in1 then connects, but out0 is
// refused by mux (g3), and out1 succeeds (g4). A new graph per attempt means that no link of a
// failed attempt has to be undone.
TEST(FilterGraphCompressors, ChainSearchBacktracksOverPinsWithAFreshGraphPerAttempt) {
  FakeSystem system;
  Script& s = system.script;
  auto src = std::make_shared<FakeFilter>(s, "src");
  src->addPin(PinDirection::Output);
  auto enc = std::make_shared<FakeFilter>(s, "enc");
  // Pins listed mixed, as a filter may enumerate them.
  enc->addPin(PinDirection::Input);
  enc->addPin(PinDirection::Output);
  // Pins are numbered per direction, not by position: this third pin is enc.in1 and the next one
  // enc.out1.
  enc->addPin(PinDirection::Input);
  enc->addPin(PinDirection::Output);
  auto mux = std::make_shared<FakeFilter>(s, "mux");
  mux->addPin(PinDirection::Input);
  // One refusal on each side of enc forces the search to go back over both links before it
  // succeeds.
  s.failAt = {"connect src.out0>enc.in0", "connect enc.out0>mux.in0"};

  FilterChain chain;
  ASSERT_TRUE(connectFilterChain(system, chain, {src, enc, mux}));
  const Strings expected = {
      "createGraph", "g1.add src",
      "g1.add enc",  "g1.connect src.out0>enc.in0",
      "createGraph", "g2.add src",
      "g2.add enc",  "g2.connect src.out0>enc.in0",
      "createGraph", "g3.add src",
      "g3.add enc",  "g3.connect src.out0>enc.in1",
      "g3.add mux",  "g3.connect enc.out0>mux.in0",
      "createGraph", "g4.add src",
      "g4.add enc",  "g4.connect src.out0>enc.in1",
      "g4.add mux",  "g4.connect enc.out1>mux.in0",
  };
  // The whole log is compared, so an extra connection attempt or a graph reused between attempts
  // would fail here even if the final chain were right.
  EXPECT_EQ(s.log, expected);
  // The pairs are recorded as the search returns: the last link first.
  ASSERT_EQ(chain.pairs.size(), 2u);
  // The casts are valid because the filters in this chain are fakes, whose pins are FakePin
  // objects.
  EXPECT_EQ(static_cast<FakePin&>(*chain.pairs[0].first).name, "enc.out1");
  EXPECT_EQ(static_cast<FakePin&>(*chain.pairs[0].second).name, "mux.in0");
  EXPECT_EQ(static_cast<FakePin&>(*chain.pairs[1].first).name, "src.out0");
  EXPECT_EQ(static_cast<FakePin&>(*chain.pairs[1].second).name, "enc.in1");

  // Nothing connects: no graph, no pairs.
  s.failAt.insert("connect src.out0>enc.in1");
  EXPECT_FALSE(connectFilterChain(system, chain, {src, enc, mux}));
  EXPECT_EQ(chain.graph, nullptr);
  EXPECT_TRUE(chain.pairs.empty());
}

// Appends the low byte first whatever the byte order of the host: 640 in 4 bytes gives 80 02 00
// 00. The count must not exceed 8, since shifting a 64-bit value by 64 is undefined.
void putLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The expected block is written byte by byte instead of through a structure, so padding or a wrong
// field order in the tested code cannot hide in both sides of the comparison.
TEST(FilterGraphCompressors, TestSourceOffersRgb24InAVideoInfoBlock) {
  struct Case {
    int width, height;
    float rate;
    std::uint32_t bitRate;
    std::int64_t timePerFrame;
  };
  // The bit rate is width x height x 24 x rate: 640 x 480 x 24 x 30 = 221184000. The time per
  // frame counts units of 100 ns, 10000000 / rate with the fraction dropped, so 30 frames per
  // second give 333333 and 25 give 400000.
  const Case cases[] = {{640, 480, 30.0f, 221184000u, 333333},
                        {320, 240, 25.0f, 46080000u, 400000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::uint8_t> block;
    // Source and target rectangles: top holds the height, bottom 0.
    for (int r = 0; r < 2; ++r) {
      putLE(block, 0, 4), putLE(block, c.height, 4), putLE(block, c.width, 4), putLE(block, 0, 4);
    }
    // Bytes 32 to 47, after the two 16-byte rectangles: bit rate, error rate 0 and the time per
    // frame, which takes 8 bytes.
    putLE(block, c.bitRate, 4), putLE(block, 0, 4), putLE(block, c.timePerFrame, 8);
    // The bitmap header fills bytes 48 to 87 and starts with its own size, 40.
    putLE(block, 40, 4), putLE(block, c.width, 4), putLE(block, c.height, 4);
    putLE(block, 1, 2), putLE(block, 24, 2), putLE(block, 0, 4);
    // Rows need no padding, as both widths give row lengths divisible by 4 (640 x 3 = 1920, 320 x
    // 3 = 960). The image size is therefore the plain product, 921600 for the first case.
    putLE(block, c.width * c.height * 3, 4), putLE(block, 72, 4), putLE(block, 72, 4);
    putLE(block, 0, 4), putLE(block, 0, 4);
    // 32 + 16 + 40 = 88. A slip in building the expected block stops the test here instead of
    // showing up as a mismatch in the tested code.
    ASSERT_EQ(block.size(), 88u);

    const MediaType type = testSourceMediaType(c.width, c.height, c.rate);
    EXPECT_EQ(type.format, block);
    EXPECT_EQ(type.majorType, kMediaTypeVideo);
    EXPECT_EQ(type.subtype, kSubtypeRgb24);
    EXPECT_EQ(type.formatType, kFormatVideoInfo);
    EXPECT_EQ(type.sampleSize, static_cast<std::uint32_t>(c.width * c.height * 3));
    EXPECT_FALSE(type.temporalCompression);
  }
  // The identifiers in their stored byte order.
  const std::array<std::uint8_t, 16> avi = {0x88, 0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11,
                                            0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70};
  EXPECT_EQ(kSubtypeAvi.bytes, avi);

  // The listing tests every compressor with the 640 x 480 source at 30 frames per second.
  auto system = std::make_shared<FakeSystem>();
  system->compressors.push_back(FakeFilter::compressor(system->script, "a"));
  DSCompressorEnum list(system, kSubtypeAvi);
  // Building the list is enough to create the source; nothing has been asked of the list yet. The
  // assertion also protects the index in the next line.
  ASSERT_EQ(system->sourceTypes.size(), 1u);
  EXPECT_EQ(system->sourceTypes[0].format, testSourceMediaType(640, 480, 30.0f).format);
}

// The default constructor gets no system, filter or pins, so these answers have to be constants.
// They differ from the -1 that a real compressor gives for a value it cannot read: here the
// quality is 1.0 and the rates are 0.
TEST(FilterGraphCompressors, PseudoEntryAnswersWithoutTheFramework) {
  DSCompressor pseudo;
  EXPECT_EQ(narrow(pseudo.name()), "Uncompressed RGB");
  EXPECT_TRUE(pseudo.isUncompressed());
  EXPECT_FALSE(pseudo.supportsQuality());
  EXPECT_FALSE(pseudo.supportsBitRate());
  EXPECT_FALSE(pseudo.supportsKeyFrameRate());
  EXPECT_EQ(pseudo.defaultQuality(), 0.0);
  EXPECT_EQ(pseudo.defaultBitRate(), 0);
  EXPECT_EQ(pseudo.defaultKeyFrameRate(), 0);
  EXPECT_EQ(pseudo.quality(), 1.0);
  EXPECT_EQ(pseudo.bitRate(), 0);
  EXPECT_EQ(pseudo.keyFrameRate(), 0);
  EXPECT_FALSE(pseudo.setQuality(0.5));
  EXPECT_FALSE(pseudo.setBitRate(1000));
  EXPECT_FALSE(pseudo.setKeyFrameRate(10));
  EXPECT_FALSE(pseudo.hasConfigDialog(1));
  EXPECT_FALSE(pseudo.hasAboutDialog(1));
  pseudo.showConfigDialog(1);  // no framework to call: must not crash
  pseudo.showAboutDialog(1);
}

// One compressor "enc" of a fake system, its pins found as a listing finds them.
struct Rig {
  // Must stay declared before filter, whose initialiser uses system->script; members are
  // initialised in the order of declaration.
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<FakeFilter> filter = FakeFilter::compressor(system->script, "enc");
  FakePin& out() { return filter->outPin(); }
  // Shares the filter of the rig, so changes made through out() beforehand are seen by the
  // compressor. Call it after the set-up, since the pins are looked up at this point.
  DSCompressor compressor() {
    return DSCompressor(system, filter, std::make_shared<FakeBag>(system->script, "enc"),
                        firstPin(*filter, PinDirection::Input),
                        firstPin(*filter, PinDirection::Output));
  }
};

struct GetterCase {
  const char* what;
  std::function<void(Rig&)> setUp;
  bool quality, bitRate, keyFrames;
  double defaultQuality;
  std::int32_t defaultBitRate, defaultKeyFrameRate;
  double currentQuality;
  std::int32_t currentBitRate, currentKeyFrameRate;
};

// The values come from separate sources, and a fault in one leaves the others intact. Support
// flags and the default quality and key frame rate come from the description, the default bit rate
// from the stream capabilities, the current bit rate from the format, and the current quality and
// key frame rate from the compression interface. An unreadable value is -1. Defaults do not depend
// on the support flags: with only the bit rate supported, the default quality is still 0.8.
TEST(FilterGraphCompressors, GettersAnswerTheCompressorOrTheirFallbacks) {
  const GetterCase cases[] = {
      {"reports everything", [](Rig&) {}, true, true, true, 0.8, 1500000, 15, 0.5, 2000000, 15},
      {"only the bit rate", [](Rig& r) { r.out().compression->info.capabilities = 2; }, false, true,
       false, 0.8, 1500000, 15, 0.5, 2000000, 15},
      {"description fails: nothing supported",
       [](Rig& r) { r.system->script.failAt = {"enc.getInfo"}; }, false, false, false, -1.0,
       1500000, -1, 0.5, 2000000, 15},
      {"description without capabilities",
       [](Rig& r) { r.out().compression->info = CompressorInfo{}; }, false, false, false, -1.0,
       1500000, -1, 0.5, 2000000, 15},
      {"no compression interface", [](Rig& r) { r.out().compression.reset(); }, false, false, false,
       -1.0, 1500000, -1, -1.0, 2000000, -1},
      {"quality and key frames unreadable",
       [](Rig& r) {
         // Only the two current values fall to -1. The description is still readable, so the
         // support flags and the defaults stay.
         r.system->script.failAt = {"enc.getQuality", "enc.getKeyFrameRate"};
       },
       true, true, true, 0.8, 1500000, 15, -1.0, 2000000, -1},
      {"no stream configuration", [](Rig& r) { r.out().config.reset(); }, true, true, true, 0.8, -1,
       15, 0.5, -1, 15},
      {"no stream capabilities", [](Rig& r) { r.out().config->capsCount = 0; }, true, true, true,
       0.8, -1, 15, 0.5, 2000000, 15},
      {"capability record too large", [](Rig& r) { r.out().config->capsSize = 129; }, true, true,
       true, 0.8, -1, 15, 0.5, 2000000, 15},
      {"capability answered False",
       [](Rig& r) { r.system->script.falseAt = {"enc.getStreamCaps 0"}; }, true, true, true, 0.8,
       -1, 15, 0.5, 2000000, 15},
      {"second video info form",
       [](Rig& r) { r.out().config->caps = videoInfoType(900000, kFormatVideoInfo2); }, true, true,
       true, 0.8, 900000, 15, 0.5, 2000000, 15},
      {"capability of another format",
       [](Rig& r) { r.out().config->caps = videoInfoType(900000, kSubtypeAvi); }, true, true, true,
       0.8, -1, 15, 0.5, 2000000, 15},
      {"short blocks",
       [](Rig& r) {
         // One byte less than the full 88. The bit rate at bytes 32 to 35 would still lie inside,
         // yet a block that is too short is refused as a whole, so both bit rates become -1.
         r.out().config->caps = videoInfoType(900000, kFormatVideoInfo, 87);
         r.out().config->format = videoInfoType(900000, kFormatVideoInfo, 87);
       },
       true, true, true, 0.8, -1, 15, 0.5, -1, 15},
      {"format unreadable", [](Rig& r) { r.system->script.failAt = {"enc.getFormat"}; }, true, true,
       true, 0.8, 1500000, 15, 0.5, -1, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.setUp(rig);
    DSCompressor enc = rig.compressor();
    EXPECT_EQ(narrow(enc.name()), "enc");
    EXPECT_FALSE(enc.isUncompressed());
    EXPECT_EQ(enc.supportsQuality(), c.quality);
    EXPECT_EQ(enc.supportsBitRate(), c.bitRate);
    EXPECT_EQ(enc.supportsKeyFrameRate(), c.keyFrames);
    EXPECT_EQ(enc.defaultQuality(), c.defaultQuality);
    EXPECT_EQ(enc.defaultBitRate(), c.defaultBitRate);
    EXPECT_EQ(enc.defaultKeyFrameRate(), c.defaultKeyFrameRate);
    EXPECT_EQ(enc.quality(), c.currentQuality);
    EXPECT_EQ(enc.bitRate(), c.currentBitRate);
    EXPECT_EQ(enc.keyFrameRate(), c.currentKeyFrameRate);
  }
}

// getInfo has to build a graph and connect the input before it asks the compressor, and it does so
// without a multiplexer, unlike the listing, which tests the output as well.
TEST(FilterGraphCompressors, DescriptionIsReadWhileConnectedToATestSource) {
  Rig rig;
  DSCompressor enc = rig.compressor();
  CompressorInfo info;
  ASSERT_TRUE(enc.getInfo(info));
  EXPECT_EQ(info.defaultPFramesPerKey, 3);
  const Strings& log = rig.system->script.log;
  // Positions in the log stand for order in time, so comparing the two iterators shows which call
  // came first.
  const auto connected = std::find(log.begin(), log.end(), "g1.connect src.out0>enc.in0");
  const auto described = std::find(log.begin(), log.end(), "enc.getInfo");
  ASSERT_NE(connected, log.end());
  EXPECT_LT(connected, described);
  // Without the multiplexer.
  EXPECT_TRUE(rig.system->script.lines("createAviMultiplexer").empty());
}

// An empty list of calls together with false means that the setter refused the value before
// reaching the compressor. A logged call with false means that the compressor itself refused it.
struct SetterCase {
  const char* what;
  std::function<void(Rig&)> setUp;
  std::function<bool(DSCompressor&)> set;
  bool expected;
  Strings calls;  // the control calls made (put*, setFormat)
};

// Out-of-range input is treated by kind: a quality of 7 is sent as 1, -1 is passed on to request
// the default, while NaN and a negative bit rate are refused without a call. A bit rate is written
// into the current format block, so a block of 40 bytes leads to false and no setFormat. Keys
// include the argument, with six decimals for a quality.
TEST(FilterGraphCompressors, SettersApplyAndAnswerTheTruth) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SetterCase cases[] = {
      {"quality",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setQuality(0.3); },
       true,
       {"enc.putQuality 0.300000"}},
      {"quality beyond 1 is clamped",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setQuality(7); },
       true,
       {"enc.putQuality 1.000000"}},
      {"negative quality asks for the default",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setQuality(-1); },
       true,
       {"enc.putQuality -1.000000"}},
      {"quality NaN is refused",
       [](Rig&) {},
       [nan](DSCompressor& c) { return c.setQuality(nan); },
       false,
       {}},
      {"quality refused",
       [](Rig& r) { r.system->script.failAt = {"enc.putQuality 0.300000"}; },
       [](DSCompressor& c) { return c.setQuality(0.3); },
       false,
       {"enc.putQuality 0.300000"}},
      {"quality without the interface",
       [](Rig& r) { r.out().compression.reset(); },
       [](DSCompressor& c) { return c.setQuality(0.3); },
       false,
       {}},
      {"bit rate",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setBitRate(500000); },
       true,
       {"enc.setFormat 500000"}},
      {"negative bit rate is refused",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setBitRate(-3); },
       false,
       {}},
      {"bit rate refused",
       [](Rig& r) { r.system->script.failAt = {"enc.setFormat 500000"}; },
       [](DSCompressor& c) { return c.setBitRate(500000); },
       false,
       {"enc.setFormat 500000"}},
      {"bit rate on a short block",
       [](Rig& r) { r.out().config->format = videoInfoType(1, kFormatVideoInfo, 40); },
       [](DSCompressor& c) { return c.setBitRate(500000); },
       false,
       {}},
      {"key frames",
       [](Rig&) {},
       [](DSCompressor& c) { return c.setKeyFrameRate(30); },
       true,
       {"enc.putKeyFrameRate 30"}},
      {"key frames refused",
       [](Rig& r) { r.system->script.failAt = {"enc.putKeyFrameRate 30"}; },
       [](DSCompressor& c) { return c.setKeyFrameRate(30); },
       false,
       {"enc.putKeyFrameRate 30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.setUp(rig);
    DSCompressor enc = rig.compressor();
    EXPECT_EQ(c.set(enc), c.expected);
    // The put calls are collected before the setFormat calls whatever their order in time. That is
    // enough here, since a row expects at most one call.
    Strings calls = rig.system->script.lines("enc.put");
    for (const auto& l : rig.system->script.lines("enc.setFormat")) calls.push_back(l);
    EXPECT_EQ(calls, c.calls);
  }
  // What was set reads back.
  Rig rig;
  DSCompressor enc = rig.compressor();
  // 0.25 has an exact binary form, so the quality can be compared for equality after the round
  // trip.
  ASSERT_TRUE(enc.setBitRate(640000) && enc.setQuality(0.25) && enc.setKeyFrameRate(48));
  EXPECT_EQ(enc.bitRate(), 640000);
  EXPECT_EQ(enc.quality(), 0.25);
  EXPECT_EQ(enc.keyFrameRate(), 48);
}

// Property pages take over configuration only; the about box comes from the older dialogs in any
// case. Code 4 asks for a configuration dialog and 1 shows it, 8 asks for an about box and 2 shows
// it. Having pages is enough for hasConfigDialog to answer true without a call, even if reading
// them fails later. The show methods do not ask first: codes 1 and 2 are sent even after 4 and 8
// have failed.
TEST(FilterGraphCompressors, PropertyPagesComeBeforeTheOlderDialogs) {
  constexpr WindowHandle kOwner = 42;
  struct Case {
    const char* what;
    bool pages, dialogs;
    std::set<std::string> failAt;
    bool hasConfig, hasAbout;
    Strings calls;  // after hasConfigDialog, showConfigDialog, hasAboutDialog, showAboutDialog
  };
  const Case cases[] = {
      {"pages and dialogs",
       true,
       true,
       {},
       true,
       true,
       {"enc.getPages", "showPropertyFrame 42 enc enc 1", "enc.showDialog 8 42",
        "enc.showDialog 2 42"}},
      {"pages only",
       true,
       false,
       {},
       true,
       false,
       {"enc.getPages", "showPropertyFrame 42 enc enc 1"}},
      {"pages unreadable", true, false, {"enc.getPages"}, true, false, {"enc.getPages"}},
      {"dialogs only",
       false,
       true,
       {},
       true,
       true,
       {"enc.showDialog 4 42", "enc.showDialog 1 42", "enc.showDialog 8 42",
        "enc.showDialog 2 42"}},
      {"dialogs that have none",
       false,
       true,
       {"enc.showDialog 4 42", "enc.showDialog 8 42"},
       false,
       false,
       {"enc.showDialog 4 42", "enc.showDialog 1 42", "enc.showDialog 8 42",
        "enc.showDialog 2 42"}},
      {"neither", false, false, {}, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // Pages and dialogs are optional parts of the filter, left null when a row does not want them.
    // They are attached before the compressor is made.
    if (c.pages) rig.filter->pages = std::make_unique<FakePages>(rig.system->script, "enc");
    if (c.dialogs) rig.filter->dialogs = std::make_unique<FakeDialogs>(rig.system->script, "enc");
    rig.system->script.failAt = c.failAt;
    DSCompressor enc = rig.compressor();
    EXPECT_EQ(enc.hasConfigDialog(kOwner), c.hasConfig);
    enc.showConfigDialog(kOwner);
    EXPECT_EQ(enc.hasAboutDialog(kOwner), c.hasAbout);
    enc.showAboutDialog(kOwner);
    Strings calls;
    for (const auto& l : rig.system->script.log) {
      // rfind with position 0 can match only at the start, which makes it a prefix test. Other log
      // lines are left out, and the order in time is kept.
      if (l.rfind("enc.getPages", 0) == 0 || l.rfind("enc.showDialog", 0) == 0 ||
          l.rfind("showPropertyFrame", 0) == 0) {
        calls.push_back(l);
      }
    }
    EXPECT_EQ(calls, c.calls);
  }
}

// An "uninit" is owed for a set-up that succeeded, and that includes the answer False for a thread
// already set up. If the multithreaded model is refused, the apartment model is tried; when both
// fail, there is nothing to undo and no "uninit" may follow.
TEST(FilterGraphCompressors, ThreadScopeUndoesOnlyItsOwnSetUp) {
  struct Case {
    const char* what;
    std::set<std::string> failAt, falseAt;
    Strings log;
  };
  const Case cases[] = {
      {"multithreaded", {}, {}, {"init mt", "uninit"}},
      {"already set up", {}, {"init mt"}, {"init mt", "uninit"}},
      {"thread in the other model", {"init mt"}, {}, {"init mt", "init apt", "uninit"}},
      {"no set-up possible", {"init mt", "init apt"}, {}, {"init mt", "init apt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem system;
    system.script.failAt = c.failAt;
    system.script.falseAt = c.falseAt;
    { MediaThreadScope scope(system); }
    // The scope object has already been destroyed by its inner braces, so the log includes what
    // its destructor did.
    EXPECT_EQ(system.script.log, c.log);
  }
}

// Indexes count the pseudo entry as 0, so the installed a, b, a, ab stand at 1 to 4. The second a,
// at 3, is not reached by name. Case, a trailing space and a mere prefix matter: "A" and "a " find
// nothing, and "ab" gives 4, not 1.
TEST(FilterGraphCompressors, FindGivesTheFirstExactMatch) {
  auto system = std::make_shared<FakeSystem>();
  for (const char* n : {"a", "b", "a", "ab"}) {
    system->compressors.push_back(FakeFilter::compressor(system->script, n));
  }
  DSCompressorEnum list(system, kSubtypeAvi);
  struct Case {
    std::u16string name;
    std::int32_t index;
  };
  const Case cases[] = {{u"Uncompressed RGB", 0},
                        {u"a", 1},
                        {u"b", 2},
                        {u"ab", 4},
                        {u"A", -1},
                        {u"", -1},
                        {u"a ", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    // A known object in the output shows whether find touches it: on a miss the caller's pointer
    // must keep its old value rather than become null.
    auto sentinel = std::make_shared<DSCompressor>();
    std::shared_ptr<IVideoCompressor> out = sentinel;
    EXPECT_EQ(list.find(c.name, &out), c.index);
    // The output is optional; with null the caller gets the same index and no object.
    EXPECT_EQ(list.find(c.name, nullptr), c.index);
    if (c.index < 0) {
      EXPECT_EQ(out, sentinel);
    } else {
      EXPECT_EQ(out, list.compressors()[c.index]);
    }
  }
}

}  // namespace filter_graph_compressors_test
