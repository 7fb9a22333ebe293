/*
 * Tests how objects are held under keys that the managers of a class hierarchy share, and how
 * headers are found by name or type. Objects enter through a header's create or put; any manager
 * of the same root can then look the key up, converting the address to its own class. Registries,
 * root managers and the live count outlast a test, so tests take fresh keys and compare counts
 * with one read beforehand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BridgeTestSupport.h"
#include "TestClasses.h"
#include "bridge/NativeHeader.h"

namespace bridgetest {
namespace {

class NativeHeaderTest : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, so registering has to bear repetition.
  void SetUp() override { registerTestClasses(); }
};

TEST_F(NativeHeaderTest, RootManagerKeepsTheFirstObjectOfAKey) {
  auto& mgr = *RootNativeRefMgr<Widget>::instance();
  auto first = std::make_shared<Widget>();
  auto second = std::make_shared<Widget>();
  uint32_t key = newObjectKey();
  mgr.put(key, first);
  // The key is taken, so this put changes nothing and second stays without a key, which keyOf
  // reports as 0.
  mgr.put(key, second);
  EXPECT_EQ(mgr.get(key), first);
  EXPECT_EQ(mgr.keyOf(first), key);
  EXPECT_EQ(mgr.keyOf(second), 0u);

  mgr.remove(newObjectKey());  // unknown: nothing changes
  EXPECT_EQ(mgr.get(key), first);
  mgr.remove(key);
  EXPECT_EQ(mgr.get(key), nullptr);
  EXPECT_EQ(mgr.keyOf(first), 0u);
}

TEST_F(NativeHeaderTest, RemoveReleasesTheRegistrysReference) {
  auto* header = CounterNatives::header();
  uint32_t key = newObjectKey();
  int live = Counter::live;
  header->create(key);
  EXPECT_EQ(Counter::live, live + 1);
  header->remove(key);
  EXPECT_EQ(Counter::live, live);
}

TEST_F(NativeHeaderTest, ReservedKeyTakesTheObjectConnectedLater) {
  auto* shapes = ShapeNatives::header();
  uint32_t key = newObjectKey();
  // Creating the abstract Shape only reserves the key; a put through a derived class's header can
  // still fill it.
  shapes->create(key);
  EXPECT_EQ(shapes->get(key), nullptr);
  auto counter = std::make_shared<Counter>();
  CounterNatives::header()->put(key, std::shared_ptr<void>(counter));
  EXPECT_EQ(CounterNatives::header()->get(key), counter);
}

TEST_F(NativeHeaderTest, DerivedManagersShareTheRootKeySpace) {
  auto gauge = std::make_shared<Gauge>();
  uint32_t key = newObjectKey();
  // The void pointer carries the address of the whole Gauge, so it has to go in through Gauge's
  // own header.
  GaugeNatives::header()->put(key, std::shared_ptr<void>(gauge));

  // The Shape part of a Gauge lies behind its Padding part: every manager converts the address.
  std::shared_ptr<Shape> shape = ShapeNatives::header()->get(key);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape.get(), static_cast<Shape*>(gauge.get()));
  // Compared as void pointers because comparing Shape* with Gauge* would first convert the address
  // and find them equal.
  EXPECT_NE(static_cast<void*>(shape.get()), static_cast<void*>(gauge.get()));
  EXPECT_EQ(CounterNatives::header()->get(key), gauge);
  EXPECT_EQ(ShapeNatives::header()->typedRefMgr()->keyOf(shape), key);
  EXPECT_EQ(GaugeNatives::header()->keyOf(std::shared_ptr<void>(gauge)), key);

  // A Counter under a key is not a Gauge.
  uint32_t counterKey = newObjectKey();
  CounterNatives::header()->create(counterKey);
  EXPECT_NE(CounterNatives::header()->get(counterKey), nullptr);
  // The lookup yields null rather than a Counter's address passed off as a Gauge.
  EXPECT_EQ(GaugeNatives::header()->get(counterKey), nullptr);

  EXPECT_EQ(GaugeNatives::header()->rootRefMgr(), RootNativeRefMgr<Shape>::instance().get());
  EXPECT_EQ(WidgetNatives::header()->rootRefMgr(), RootNativeRefMgr<Widget>::instance().get());
}

TEST_F(NativeHeaderTest, RegistriesKeepTheFirstHeader) {
  EXPECT_EQ(headerForName(kCounterName), CounterNatives::header());
  EXPECT_EQ(headerForType(typeid(Gauge)), GaugeNatives::header());
  EXPECT_EQ(headerForType(typeid(Shape)), nullptr) << "abstract headers register no type";
  EXPECT_EQ(headerForName("quenvale.io.nativexfer.testclasses.Nothing"), nullptr);

  // This header dies with the test, so a registry that let it replace the first would keep a
  // dangling pointer.
  NativeHeader<Widget> again(rootForwarder<Widget>(), RootNativeRefMgr<Widget>::instance(),
                             kWidgetName);
  EXPECT_EQ(headerForName(kWidgetName), WidgetNatives::header());
  EXPECT_EQ(headerForType(typeid(Widget)), WidgetNatives::header());
}

}  // namespace
}  // namespace bridgetest

namespace bridgetest {
namespace {

TEST(NativeRefMgrTest, RemovalDuringAHandlerReleasesAfterIt) {
  registerTestClasses();
  auto* header = CounterNatives::header();
  uint32_t key = newObjectKey();
  int live = Counter::live;
  header->create(key);
  {
    HandlerScope outer;
    Counter* counter = header->typedRefMgr()->find(key);
    ASSERT_NE(counter, nullptr);
    {
      HandlerScope inner;
      // The key is gone at once, but the object is released only when the outermost scope ends;
      // leaving the inner one must not free what the outer handler still uses through its raw
      // pointer.
      header->remove(key);
    }
    EXPECT_EQ(header->typedRefMgr()->find(key), nullptr);
    EXPECT_EQ(Counter::live, live + 1) << "still alive for the running handler";
  }
  EXPECT_EQ(Counter::live, live);
}

TEST(NativeRefMgrTest, FindFollowsPutAndRemoveOfTheSameKey) {
  registerTestClasses();
  auto& counters = *CounterNatives::header()->typedRefMgr();
  uint32_t key = newObjectKey();
  ShapeNatives::header()->create(key);
  // Looking up before the put matters: a null result remembered here must not hide the Gauge put
  // next, just as its pointer must not survive the remove made through another header.
  EXPECT_EQ(counters.find(key), nullptr);
  auto gauge = std::make_shared<Gauge>();
  GaugeNatives::header()->put(key, std::shared_ptr<void>(gauge));
  EXPECT_EQ(counters.find(key), gauge.get());
  EXPECT_EQ(GaugeNatives::header()->typedRefMgr()->find(key), gauge.get());
  CounterNatives::header()->remove(key);
  EXPECT_EQ(counters.find(key), nullptr);
  EXPECT_EQ(ShapeNatives::header()->typedRefMgr()->find(key), nullptr);
}

}  // namespace
}  // namespace bridgetest
