#include "bridge/TypedDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "BridgeTestSupport.h"

namespace bridgetest {
namespace {

using ::testing::HasSubstr;

struct Probe {
  std::vector<std::string> seen;
};

// Handlers of every wire kind.
void scalars(Probe& p, bool z, int8_t b, int16_t s, uint16_t c, int32_t i, uint32_t u, int64_t j,
             float f, double d) {
  p.seen.push_back(std::to_string(z) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                   std::to_string(c) + " " + std::to_string(i) + " " + std::to_string(u) + " " +
                   std::to_string(j) + " " + std::to_string(f) + " " + std::to_string(d));
}
void composite(Probe& p, const std::u16string& text, wire::ObjectKey key,
               std::array<float, 4> colour, const std::array<double, 3>& point, wire::Bytes bytes) {
  p.seen.push_back(std::to_string(text.size()) + " " + std::to_string(key.key) + " " +
                   std::to_string(colour[3]) + " " + std::to_string(point[2]) + " " +
                   std::to_string(bytes.size()));
}
std::tuple<bool, uint16_t, std::array<double, 2>, std::u16string> replies(Probe&) {
  return {true, 0xFFFF, {1.5, -2.5}, u"ok"};
}
int32_t twice(int32_t value) {
  return 2 * value;
}
struct Base {
  int32_t base = 7;
};
struct Derived : Base {};
int32_t baseValue(const Base& b) {
  return b.base;
}

// The compiler checks a handler against the signature its entry states: each row is a handler
// whose stated signature disagrees with its types in one place, which static_assert in
// MethodsOf::method refuses (the build fails), and the signature that fits.
static_assert(wire::methodFits<Probe, "(ZBSCIIJFD)V", &scalars>());
static_assert(!wire::methodFits<Probe, "(ZBSCIIJDD)V", &scalars>());  // float sent as double
static_assert(!wire::methodFits<Probe, "(ZBSSIIJFD)V", &scalars>());  // unsigned 16 bits as short
static_assert(!wire::methodFits<Probe, "(ZBSCIJFD)V", &scalars>());   // one argument missing
static_assert(!wire::methodFits<Probe, "(ZBSCIIJFD)I", &scalars>());  // a reply it has not
static_assert(wire::methodFits<Probe, "(TK[4F[3D*B)V", &composite>());
static_assert(!wire::methodFits<Probe, "(TI[4F[3D*B)V", &composite>());  // key sent as int
static_assert(!wire::methodFits<Probe, "(TK[3F[3D*B)V", &composite>());  // colour of 3
static_assert(wire::methodFits<Probe, "()ZC[2DT", &replies>());
static_assert(wire::staticFits<"(I)I", &twice>());
static_assert(!wire::staticFits<"(J)I", &twice>());
static_assert(wire::methodFits<Derived, "()I", &baseValue>());

// Handlers of the kinds that carry their own shape: optional values, counted lists of fixed-size
// values, values typed by an id, and bytes that end themselves.
using Matrix = std::array<double, 16>;
void shapes(Probe& p, const std::optional<std::tuple<Matrix, Matrix>>& transform,
            std::optional<std::array<uint8_t, 4>> colour,
            const std::vector<std::array<double, 4>>& planes, wire::SelfEnding rest) {
  std::string seen = transform ? std::to_string(std::get<1>(*transform)[15]) : "none";
  seen += colour ? " " + std::to_string((*colour)[3]) : " none";
  seen += " " + std::to_string(planes.size());
  for (const auto& plane : planes) seen += " " + std::to_string(plane[3]);
  seen += " " + std::to_string(rest.stream->available());
  p.seen.push_back(seen);
}

using Thing =
    wire::Table<int32_t, "THING_", "thing", wire::Row<5, "NAME">, wire::Row<7, "SIZE", double>,
                wire::Row<-9, "PAIR", std::tuple<float, float>>>;
using ThingId = wire::Table<int32_t, "THING_", "thing", wire::Row<5, "NAME">, wire::Row<7, "SIZE">,
                            wire::Row<-9, "PAIR">>;
void setThing(Probe& p, const wire::Keyed<Thing>& thing) {
  std::string seen = std::to_string(thing.id());
  if (thing.is<7>()) seen += " " + std::to_string(thing.get<7>());
  if (thing.is<-9>())
    seen += " " + std::to_string(std::get<1>(thing.value<std::tuple<float, float>>()));
  p.seen.push_back(seen);
}
// Answers the row asked for, except for id 5, which it answers with the row of id 7.
wire::Keyed<Thing> getThing(Probe&, const wire::Keyed<ThingId>& thing) {
  if (thing.is<-9>()) return wire::Keyed<Thing>::of<-9>(1.5f, 2.5f);
  return wire::Keyed<Thing>::of<7>(0.25);
}
std::vector<std::shared_ptr<Probe>> nobodies(Probe&, int32_t count) {
  return std::vector<std::shared_ptr<Probe>>(static_cast<size_t>(count));
}

static_assert(wire::methodFits<Probe, "(?{[16D[16D}?[4B*[4D@)V", &shapes>());
static_assert(!wire::methodFits<Probe, "(?[16D?[4B*[4D@)V", &shapes>());  // the inverse left out
static_assert(!wire::methodFits<Probe, "(?{[16D[16D}[4B*[4D@)V", &shapes>());  // no flag
static_assert(wire::methodFits<Probe, "(<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>)V", &setThing>());
static_assert(!wire::methodFits<Probe, "(<I|THING_|NAME=5:|SIZE=7:F|PAIR=-9:{FF}>)V",
                                &setThing>());  // a row's kind
static_assert(!wire::methodFits<Probe, "(<I|THING_|NAME=5:|SIZE=8:D|PAIR=-9:{FF}>)V",
                                &setThing>());  // a row's id
static_assert(wire::methodFits<Probe,
                               "(<I|THING_|NAME=5:|SIZE=7:|PAIR=-9:>)"
                               "<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>",
                               &getThing>());
static_assert(wire::methodFits<Probe, "(I)*O", &nobodies>());

template <class... Values>
std::vector<unsigned char> bytesOf(const Values&... values) {
  std::vector<unsigned char> out;
  auto add = [&out](const auto& v) {
    auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  (add(values), ...);
  return out;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TypedDispatchTest, ArgumentsAreReadInOrderAndRepliesWrittenInOrder) {
  using M = wire::MethodsOf<Probe>;
  Probe probe;
  std::vector<unsigned char> reply(64);

  std::vector<unsigned char> in =
      bytesOf(uint8_t{2}, int8_t{-3}, int16_t{-4}, uint16_t{65535}, int32_t{-5},
              uint32_t{4000000000u}, int64_t{-6}, float{0.5f}, double{0.25}, uint8_t{99});
  NativeStream s1(in.data(), in.size(), reply.data(), reply.size());
  M::method<"scalars", "(ZBSCIIJFD)V", &scalars>().handler(probe, s1);
  EXPECT_EQ(probe.seen.back(), "1 -3 -4 65535 -5 4000000000 -6 0.500000 0.250000");
  EXPECT_EQ(s1.position(), static_cast<int64_t>(in.size() - 1)) << "reads exactly its arguments";
  EXPECT_EQ(s1.replySize(), 0u);

  std::vector<unsigned char> text = bytesOf(uint32_t{2}, char16_t{'h'}, char16_t{'i'});
  std::vector<unsigned char> rest =
      bytesOf(uint32_t{17}, std::array<float, 4>{0, 0, 0, 0.75f}, std::array<double, 3>{1, 2, 3},
              int32_t{3}, std::array<uint8_t, 3>{1, 2, 3});
  text.insert(text.end(), rest.begin(), rest.end());
  NativeStream s2(text.data(), text.size(), reply.data(), reply.size());
  M::method<"composite", "(TK[4F[3D*B)V", &composite>().handler(probe, s2);
  EXPECT_EQ(probe.seen.back(), "2 17 0.750000 3.000000 3");
  EXPECT_TRUE(s2.atEnd());

  NativeStream s3(nullptr, 0, reply.data(), reply.size());
  M::method<"replies", "()ZC[2DT", &replies>().handler(probe, s3);
  EXPECT_EQ(s3.replySize(), 1u + 2u + 16u + 4u + 4u);
  EXPECT_EQ(reply[0], 1);
  uint16_t c;
  std::memcpy(&c, reply.data() + 1, 2);
  EXPECT_EQ(c, 0xFFFF);
  double second;
  std::memcpy(&second, reply.data() + 3 + 8, 8);
  EXPECT_EQ(second, -2.5);
  int32_t length;
  std::memcpy(&length, reply.data() + 19, 4);
  EXPECT_EQ(length, 2);
}

// A count on the wire is checked against the bytes left before anything is reserved, and a short
// argument fails the command before the handler runs.
TEST(TypedDispatchTest, CountsAndShortArgumentsAreRefusedBeforeTheHandlerRuns) {
  using M = wire::MethodsOf<Probe>;
  auto entry = M::method<"composite", "(TK[4F[3D*B)V", &composite>();
  std::vector<unsigned char> head =
      bytesOf(uint32_t{0}, uint32_t{1}, std::array<float, 4>{}, std::array<double, 3>{});
  std::vector<unsigned char> reply(8);
  struct Case {
    const char* what;
    std::vector<unsigned char> tail;
  } cases[] = {
      {"a negative count", bytesOf(int32_t{-1})},
      {"a count beyond the command", bytesOf(int32_t{0x7FFFFFFF}, uint8_t{1})},
      {"one byte short", bytesOf(int32_t{2}, uint8_t{1})},
      {"no count", {}},
  };
  for (const Case& c : cases) {
    Probe probe;
    std::vector<unsigned char> in = head;
    in.insert(in.end(), c.tail.begin(), c.tail.end());
    NativeStream s(in.data(), in.size(), reply.data(), reply.size());
    EXPECT_ANY_THROW(entry.handler(probe, s)) << c.what;
    EXPECT_TRUE(probe.seen.empty()) << c.what;
  }
}

// An optional value reads its value only when its flag is set (any byte but 0); a list reads its
// count of values; bytes that end themselves are left to the handler, after the other arguments.
TEST(TypedDispatchTest, OptionalValuesListsAndSelfEndingBytesReadWhatJavaWrites) {
  using M = wire::MethodsOf<Probe>;
  auto entry = M::method<"shapes", "(?{[16D[16D}?[4B*[4D@)V", &shapes>();
  Matrix identity{};
  identity[15] = 1;
  Matrix inverse{};
  inverse[15] = 0.5;
  std::vector<unsigned char> reply(8);
  struct Case {
    const char* what;
    std::vector<unsigned char> in;
    std::string seen;
  } cases[] = {
      {"all absent, an empty list, three bytes left",
       bytesOf(uint8_t{0}, uint8_t{0}, int32_t{0}, std::array<uint8_t, 3>{}), "none none 0 3"},
      {"a flag of 2 is set too",
       bytesOf(uint8_t{2}, identity, inverse, uint8_t{1}, std::array<uint8_t, 4>{1, 2, 3, 200},
               int32_t{2}, std::array<double, 4>{0, 0, 1, -1}, std::array<double, 4>{0, 1, 0, 4}),
       "0.500000 200 2 -1.000000 4.000000 0"},
  };
  for (const Case& c : cases) {
    Probe probe;
    NativeStream s(c.in.data(), c.in.size(), reply.data(), reply.size());
    entry.handler(probe, s);
    ASSERT_EQ(probe.seen.size(), 1u) << c.what;
    EXPECT_EQ(probe.seen[0], c.seen) << c.what;
  }

  // Counts the bytes cannot hold are refused before anything is reserved or handled.
  for (int32_t count : {-1, 2, 0x7FFFFFFF}) {
    Probe probe;
    std::vector<unsigned char> in =
        bytesOf(uint8_t{0}, uint8_t{0}, count, std::array<double, 4>{}, uint8_t{9});
    NativeStream s(in.data(), in.size(), reply.data(), reply.size());
    EXPECT_THAT(errorOf([&] { entry.handler(probe, s); }), HasSubstr("A list of")) << count;
    EXPECT_TRUE(probe.seen.empty()) << count;
  }
}

// A keyed value reads the value of its id's row; an id of no row fails the command, since the
// length of what follows it is unknown. A keyed reply writes the value alone, and only for the row
// Java asked for.
TEST(TypedDispatchTest, KeyedValuesFollowTheRowOfTheirId) {
  using M = wire::MethodsOf<Probe>;
  auto set = M::method<"setThing", "(<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>)V", &setThing>();
  std::vector<unsigned char> reply(16);
  struct Case {
    std::vector<unsigned char> in;
    std::string seen;
    int64_t read;
  } cases[] = {
      {bytesOf(int32_t{5}, double{3}), "5", 4},
      {bytesOf(int32_t{7}, double{3}), "7 3.000000", 12},
      {bytesOf(int32_t{-9}, float{1}, float{2}), "-9 2.000000", 12},
  };
  for (const Case& c : cases) {
    Probe probe;
    NativeStream s(c.in.data(), c.in.size(), reply.data(), reply.size());
    set.handler(probe, s);
    ASSERT_EQ(probe.seen.size(), 1u) << c.seen;
    EXPECT_EQ(probe.seen[0], c.seen);
    EXPECT_EQ(s.position(), c.read) << c.seen;
  }
  Probe probe;
  std::vector<unsigned char> unknown = bytesOf(int32_t{6}, double{3});
  NativeStream s(unknown.data(), unknown.size(), reply.data(), reply.size());
  try {
    set.handler(probe, s);
    ADD_FAILURE() << "an unknown id was read";
  } catch (const std::invalid_argument& refused) {
    EXPECT_STREQ(refused.what(), "No thing has the id 6");
  }
  EXPECT_TRUE(probe.seen.empty());

  auto get = M::method<"getThing",
                       "(<I|THING_|NAME=5:|SIZE=7:|PAIR=-9:>)"
                       "<I|THING_|NAME=5:|SIZE=7:D|PAIR=-9:{FF}>",
                       &getThing>();
  std::vector<unsigned char> asked = bytesOf(int32_t{-9}, int32_t{7}, int32_t{5});
  NativeStream g(asked.data(), asked.size(), reply.data(), reply.size());
  get.handler(probe, g);
  get.handler(probe, g);
  EXPECT_EQ(std::vector<unsigned char>(reply.begin(), reply.begin() + 16),
            bytesOf(float{1.5f}, float{2.5f}, double{0.25}));
  EXPECT_THROW(get.handler(probe, g), std::logic_error) << "the handler answered another row";
  EXPECT_EQ(g.replySize(), 16u);
}

// A list of objects is refused whole when the reply cannot hold a full record for each.
TEST(TypedDispatchTest, AnObjectListNeedsRoomForEveryRecordFirst) {
  using M = wire::MethodsOf<Probe>;
  auto entry = M::method<"nobodies", "(I)*O", &nobodies>();
  Probe probe;
  std::vector<unsigned char> in = bytesOf(int32_t{2});
  std::vector<unsigned char> reply(4 + 2 * 16);
  NativeStream roomy(in.data(), in.size(), reply.data(), reply.size());
  entry.handler(probe, roomy);
  EXPECT_EQ(std::vector<unsigned char>(reply.begin(), reply.begin() + 12),
            bytesOf(int32_t{2}, int32_t{-1}, int32_t{-1}));
  NativeStream tight(in.data(), in.size(), reply.data(), reply.size() - 1);
  EXPECT_THAT(errorOf([&] { entry.handler(probe, tight); }), HasSubstr("does not fit"));
  EXPECT_EQ(tight.replySize(), 0u);
}

// Typed tables run through dispatch like any other: the test classes' Shape, Counter and Gauge
// methods are typed (TestClasses.cpp), and their wire signatures are what the headers report.
TEST(TypedDispatchTest, TypedTablesRunThroughDispatch) {
  registerTestClassKeys();
  uint32_t key = newObjectKey();
  uint32_t gauge = newObjectKey();
  Commands commands;
  commands.create(kCounterKey, key).init(key).i32(5);
  commands.call(kShapeKey, key, 2).i32(3);
  commands.create(kGaugeKey, gauge).call(kGaugeKey, gauge, 0).f64(0.5);
  commands.callStatic(kCounterKey, 0).i32(40).i32(2);
  commands.call(kShapeKey, key, 0).text(u"label");
  commands.call(kShapeKey, key, 1);
  commands.call(kCounterKey, key, 0).i32(1);
  commands.remove(key).remove(gauge);
  Replies replies = run(commands);
  EXPECT_EQ(replies.i32(0), 3);
  double level;
  std::memcpy(&level, replies.bytes.data() + 4, 8);
  EXPECT_EQ(level, 0.5);
  EXPECT_EQ(replies.i32(12), 42);
  EXPECT_EQ(replies.i32(16), 5);
  EXPECT_EQ(replies.i32(16 + 4 + 10), 6) << "the init handler set the total to 5";

  EXPECT_STREQ(ShapeNatives::header()->methodWires(false)[2], "(I)I");
  EXPECT_STREQ(CounterNatives::header()->methodWires(true)[1], "()O");
  EXPECT_STREQ(CounterNatives::header()->initWire(), "(I)V");
  EXPECT_EQ(CounterNatives::header()->methodWires(false)[0], nullptr) << "add reads by hand";
}

}  // namespace
}  // namespace bridgetest
