/*
 * Checks the scene classes' side of the native bridge by writing command bytes, dispatching them
 * and comparing the reply bytes or the native objects left behind. A test that sends commands
 * first registers the class keys, then fills a Batch whose commands run in the order written and
 * whose replies lie packed one after another, so expected offsets are sums of the earlier replies'
 * sizes. Registered classes and bridged objects belong to the process and outlive a test, which is
 * why each test takes object keys from a range of its own. Other tests read the registry directly:
 * names, method counts, wire signatures and lookup by type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/INativeHeader.h"
#include "bridge/NativeManager.h"
#include "bridge/NativeRegistry.h"
#include "scenebind/SceneClasses.h"

namespace scene_classes_test {

using namespace scenebind;

// Class keys as Java hands them out: 2000 + the class's place in the registration.
uint32_t classKey(const std::string& simpleName) {
  // The key is found by searching the same list that registerKeys walks, so both must keep the
  // base 2000 and the order of the list: the class at index 5 has key 2005 in both.
  std::span<const char* const> names = registeredSceneClassNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "quenvale.scene3d.nativebuffered." + simpleName) {
      return 2000 + static_cast<uint32_t>(i);
    }
  }
  // ADD_FAILURE marks the test failed but lets it go on, so a misspelt class name is reported here
  // and the batch is still built, with class key 0.
  ADD_FAILURE() << simpleName << " is not registered";
  return 0;
}

// Each test that sends commands calls this first, so it can run alone or in any order. The classes
// are registered before their keys are handed out.
void registerKeys() {
  registerNativeClasses();
  std::span<const char* const> names = registeredSceneClassNames();
  for (size_t i = 0; i < names.size(); ++i) {
    NativeManager::registerClassKey(2000 + static_cast<uint32_t>(i), names[i]);
  }
}

// Builds one batch of commands. A command opens with a one-byte code (0 create, 3 call, 4 static
// call) and its keys; its arguments are appended afterwards with put, byte, u32 or i32. Nothing
// marks where a command ends, so the arguments must match in number and width what the called
// method reads.
class Batch {
 public:
  Batch& create(const char* cls, uint32_t key) {
    return byte(0).u32(classKey(cls)).u32(key).counted();
  }
  Batch& call(const char* cls, uint32_t key, uint32_t method) {
    // The header of a call takes 13 bytes: the code, then class key, object key and method index
    // of 4 bytes each. The class is the one that declares the method, which may be a base of the
    // object's own class.
    return byte(3).u32(classKey(cls)).u32(key).u32(method).counted();
  }
  // A static call has no object key, so its header is 4 bytes shorter than that of an instance
  // call.
  Batch& callStatic(const char* cls, uint32_t method) {
    return byte(4).u32(classKey(cls)).u32(method).counted();
  }
  // Appends the value's bytes as they lie in memory, so the argument's C++ type decides the width
  // on the wire: 2.5f adds 4 bytes, 16.0 adds 8, a D3 adds 24. Pass plain data without padding or
  // pointers.
  template <class T>
  Batch& put(const T& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof value);
    return *this;
  }
  Batch& byte(uint8_t v) { return put(v); }
  Batch& u32(uint32_t v) { return put(v); }
  Batch& i32(int32_t v) { return put(v); }
  // Sends the batch and returns the whole reply buffer, zero where nothing was written. An
  // exception from dispatch passes through to the caller and the reply is lost. The commands are
  // not cleared, so running the same Batch again would send them again.
  std::vector<unsigned char> run(size_t replyCapacity = 256) {
    std::vector<unsigned char> reply(replyCapacity);
    NativeManager::dispatch(nullptr, bytes_.data(), bytes_.size(), reply.data(), reply.size(),
                            count_, false, 0, 0);
    return reply;
  }

 private:
  // Called once per command, by create, call and callStatic; arguments leave the count alone.
  // Dispatch is told this number along with the byte size.
  Batch& counted() {
    ++count_;
    return *this;
  }
  std::vector<unsigned char> bytes_;
  uint32_t count_ = 0;
};

// Copies the value out because replies are packed without alignment: an int32 may start at offset
// 1 or 10. The caller keeps offset plus the size of T within the reply.
template <class T>
T at(const std::vector<unsigned char>& reply, size_t offset) {
  T value;
  std::memcpy(&value, reply.data() + offset, sizeof value);
  return value;
}

using D3 = std::array<double, 3>;

TEST(SceneClassesTest, TheRegistryHoldsEveryClassAfterRegistration) {
  registerNativeClasses();
  std::span<const char* const> names = registeredSceneClassNames();
  for (const char* name : names) {
    INativeHeader* header = headerForName(name);
    // A fatal check, since the next line reads through the pointer.
    ASSERT_NE(header, nullptr) << name;
    EXPECT_STREQ(header->javaClassName(), name);
  }
  // The sizes of a class's instance and static method tables. Method indices start at 0, so 6
  // methods mean indices 0 to 5; a method added to or taken from a class has to be matched here.
  struct Expected {
    const char* name;
    size_t methods;
    size_t statics;
  };
  const Expected expected[] = {
      {"ARenderSurface", 11, 0},
      {"ConcreteRenderSurface", 2, 0},
      {"RenderWindow", 0, 1},
      {"VirtualRenderSurface", 4, 0},
      {"RenderBuffer", 1, 0},
      {"RenderFile", 4, 0},
      {"IRenderComponent", 0, 0},
      {"ARenderComponent", 2, 0},
      {"RenderPanel", 6, 0},
      {"QuickSaveRestoreLayer", 4, 0},
      {"ILayoutManager", 0, 0},
      {"BoxLayout", 5, 0},
      {"OverlayLayout", 3, 0},
      {"ClearableBackground", 6, 0},
      {"GradientBG", 2, 0},
      {"AxesScene", 6, 0},
      {"SceneRenderer", 6, 0},
      {"SceneRenderOptions", 4, 0},
      {"BoundsCalculator", 6, 0},
      {"Object3D", 3, 0},
      {"IObject", 0, 0},
      {"IRenderable", 0, 0},
      {"GenericActor", 19, 0},
      {"Camera", 25, 0},
      {"OrthoCamera", 2, 0},
      {"PerspectiveCamera", 2, 0},
      {"VideoCompressor", 8, 0},
      {"VideoCompressors", 1, 0},
      {"NativeImage", 2, 0},
      {"NativeImageMgr", 0, 4},
      {"StringRenderer", 8, 0},
      {"TextRenderer", 13, 0},
      {"GeomDisplay", 1, 0},
      {"NativeMaterial", 0, 0},
      {"ISceneObject", 0, 0},
      {"GridSnapperDisp", 4, 0},
      {"OriginDisp", 4, 0},
      {"RasterObj", 6, 0},
      {"Scene", 2, 0},
      {"ModelScene", 13, 0},
  };
  // And the cursor tool of the navigation tools' package, with its init handler alone.
  INativeHeader* cursorTool = headerForName("quenvale.scene3d.navtools.CursorTool");
  ASSERT_NE(cursorTool, nullptr);
  EXPECT_EQ(cursorTool->methodNames(false).size(), 0u);
  EXPECT_NE(cursorTool->initWire(), nullptr);
  // The classes of other packages (the cursor tool above, the VTK display) are checked apart.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const char* name) {
                            // Counting the package's names finds a registered class that the table
                            // lacks, while the loop below finds a table entry that is not
                            // registered. Together they keep the two lists equal.
                            return std::string_view(name).starts_with(kSceneClassPackage);
                          }),
            std::ssize(expected));
  for (const Expected& e : expected) {
    INativeHeader* header = headerForName(std::string("quenvale.scene3d.nativebuffered.") + e.name);
    ASSERT_NE(header, nullptr) << e.name;
    EXPECT_EQ(header->methodNames(false).size(), e.methods) << e.name;
    EXPECT_EQ(header->methodNames(true).size(), e.statics) << e.name;
  }
  // A concrete class's objects are found by their run-time type.
  EXPECT_EQ(headerForType(typeid(panel::RenderPanel)), RenderPanelNatives::header());
  EXPECT_EQ(headerForType(typeid(scene::ClearableBackground)),
            ClearableBackgroundNatives::header());
}

// No registration is called here, so when this test runs alone, header() itself has to make the
// class findable by name. Each thread writes a slot of its own in seen, which needs no lock.
TEST(SceneClassesTest, DescriptorsAreBuiltOnceWhenThreadsAskTogether) {
  std::vector<std::thread> threads;
  std::array<INativeHeader*, 8> seen{};
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = SceneRenderOptionsNatives::header(); });
  }
  // The joins come before seen is read: they make the threads' writes visible here.
  for (std::thread& t : threads) t.join();
  for (INativeHeader* header : seen) EXPECT_EQ(header, seen[0]);
  EXPECT_EQ(headerForName("quenvale.scene3d.nativebuffered.SceneRenderOptions"), seen[0]);
}

// Every call that the object's class does not serve, or whose arguments cannot be read as
// sent, fails the batch at that call: the call before it ran, the call after it did not, and
// the bytes after the bad call are never taken for a command.
TEST(SceneClassesTest, ABadCallFailsTheBatchAndNothingAfterItRuns) {
  registerKeys();
  // The bad call is a plain function pointer, so the lambdas capture nothing and get the object
  // keys of their case as parameters.
  struct Case {
    const char* what;
    void (*bad)(Batch&, uint32_t panel, uint32_t options, uint32_t surface);
  };
  const Case cases[] = {
      {"method index past the table",
       [](Batch& b, uint32_t, uint32_t, uint32_t) { b.call("BoundsCalculator", 0, 6); }},
      {"object key that names nothing",
       [](Batch& b, uint32_t, uint32_t, uint32_t) { b.call("Object3D", 987654, 2); }},
      {"method of a class off the object's chain",
       [](Batch& b, uint32_t panel, uint32_t, uint32_t) { b.call("ARenderComponent", panel, 0); }},
      {"static index past the table",
       [](Batch& b, uint32_t, uint32_t, uint32_t) { b.callStatic("RenderWindow", 1); }},
      {"render option index without an option",
       [](Batch& b, uint32_t, uint32_t options, uint32_t) {
         // Index 1 is a gap in the numbering, which runs 0, 2, 3 and on to 10; being below the
         // largest index is not enough to be accepted.
         b.call("SceneRenderOptions", options, 0).i32(1).byte(1);
       }},
      {"render option index beyond the options",
       [](Batch& b, uint32_t, uint32_t options, uint32_t) {
         b.call("SceneRenderOptions", options, 3).i32(11);
       }},
      {"light model choice beyond the three",
       [](Batch& b, uint32_t, uint32_t options, uint32_t) {
         // The first number picks option 0, the light model, and the second its choice. Choices
         // run from 0 to 2, so 3 is the first one refused.
         b.call("SceneRenderOptions", options, 0).i32(0).i32(3);
       }},
      {"unknown surface property",
       [](Batch& b, uint32_t, uint32_t, uint32_t surface) {
         // The property decides how wide its value is: SurfaceCallsWithoutAContext sends an int
         // for one and a double for another. For an unknown property the end of the call can't be
         // known.
         b.call("ARenderSurface", surface, 5).i32(12345).i32(7);
       }},
      {"layout key that names nothing",
       [](Batch& b, uint32_t panel, uint32_t, uint32_t) {
         b.call("RenderPanel", panel, 0).u32(987655);
       }},
      {"layout child that names nothing",
       [](Batch& b, uint32_t panel, uint32_t, uint32_t) {
         // The layout's key is derived from the panel's, as a case is given no layout key: panel
         // 81002 goes with layout 181002.
         b.call("BoxLayout", panel + 100000, 0).u32(987656).u32(1).u32(0);
       }},
      {"share surface that names nothing",
       [](Batch& b, uint32_t, uint32_t, uint32_t surface) {
         b.call("VirtualRenderSurface", surface, 2).u32(987657);
       }},
      {"arguments cut short",
       [](Batch& b, uint32_t, uint32_t, uint32_t) { b.call("BoundsCalculator", 0, 3).byte(1); }},
  };
  uint32_t key = 81000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The initialisers run from left to right, so the first case gets 81001 to 81004 and the
    // second starts at 81005. Fresh objects keep one case's points out of the next case's box.
    const uint32_t box = ++key, panel = ++key, options = ++key, surface = ++key;
    Batch make;
    make.create("BoundsCalculator", box).create("RenderPanel", panel);
    make.create("SceneRenderOptions", options).create("RenderBuffer", surface);
    make.create("BoxLayout", panel + 100000);
    // The objects are made in a batch of their own, so they exist whatever happens to the batch
    // with the bad call.
    make.run();
    Batch batch;
    batch.call("BoundsCalculator", box, 3).put(D3{1, 2, 3});
    c.bad(batch, panel, options, surface);
    // Were it parsed from inside the bad call, these bytes would still be read as a point.
    batch.call("BoundsCalculator", box, 3).put(D3{-5, -5, -5});
    EXPECT_ANY_THROW(batch.run());
    // After the single point (1, 2, 3) the box has equal minimum and maximum on each axis. Had the
    // last call run too, minX and minZ would be -5.
    auto held = BoundsCalculatorNatives::header()->get(box);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->minX, 1);
    EXPECT_EQ(held->maxZ, 3);
    EXPECT_EQ(held->minZ, 3) << "the call after the bad one ran";
  }
}

TEST(SceneClassesTest, RenderOptionDefaultsAndLightModelChoices) {
  registerKeys();
  const uint32_t options = 82001;
  Batch make;
  make.create("SceneRenderOptions", options);
  make.run();
  // hasProperty of every option, then getProperty of every option.
  Batch read;
  // Index 1 is left out because it names no option and would fail the batch.
  const int32_t indices[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int32_t i : indices) read.call("SceneRenderOptions", options, 3).i32(i);
  for (int32_t i : indices) read.call("SceneRenderOptions", options, 1).i32(i);
  std::vector<unsigned char> reply = read.run();
  for (size_t i = 0; i < std::size(indices); ++i) EXPECT_EQ(reply[i], 0) << indices[i];
  // The ten hasProperty answers take one byte each, so the values start at 10: the light model as
  // an int32 at 10, seven booleans at 14 to 20, then floats at 21, 25, 29 and 33.
  size_t at0 = std::size(indices);
  EXPECT_EQ(at<int32_t>(reply, at0), 1) << "the default light model";
  // The defaults of options 2 to 8 in order, so option 6, DepthTest, is the fifth entry and on.
  // That is why setting it to 1 further down leaves no value of its own.
  const uint8_t bools[] = {0, 0, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < std::size(bools); ++i) EXPECT_EQ(reply[at0 + 4 + i], bools[i]) << i;
  EXPECT_EQ(at<float>(reply, at0 + 11), 1.0f);
  EXPECT_EQ(at<float>(reply, at0 + 15), 1.0f);
  EXPECT_EQ(at<float>(reply, at0 + 19), 0.0f);
  EXPECT_EQ(at<float>(reply, at0 + 23), 0.0f);

  // Choice 0 stores no model; choice 1 on top drops the entry again; choice 2 is its own model.
  struct Step {
    int32_t choice;
    uint8_t held;
    int32_t answered;
  };
  // The steps build on each other, as they share one options object. Choice 1 is the default, so
  // it is answered without an entry being held; sending 2 twice shows that a repeat keeps the
  // entry.
  for (Step s : {Step{0, 1, 0}, Step{1, 0, 1}, Step{2, 1, 2}, Step{2, 1, 2}}) {
    SCOPED_TRACE(s.choice);
    Batch set;
    set.call("SceneRenderOptions", options, 0).i32(0).i32(s.choice);
    set.call("SceneRenderOptions", options, 3).i32(0);
    set.call("SceneRenderOptions", options, 1).i32(0);
    std::vector<unsigned char> r = set.run();
    EXPECT_EQ(r[0], s.held);
    EXPECT_EQ(at<int32_t>(r, 1), s.answered);
  }
  EXPECT_EQ(SceneRenderOptionsNatives::lightModelChoice(2),
            SceneRenderOptionsNatives::lightModelChoice(2));
  EXPECT_NE(SceneRenderOptionsNatives::lightModelChoice(2),
            SceneRenderOptionsNatives::lightModelChoice(1));

  // DepthTest off and on again leaves no own value; a pair set and reset.
  Batch toggle;
  // Methods 0 and 2, set and reset, write no reply here. The answers are therefore a byte at 0, a
  // byte at 1, the float pair at 2 and 6, and the last byte at 10, which is 0 because the reset
  // dropped the pair.
  toggle.call("SceneRenderOptions", options, 0).i32(6).byte(0);
  toggle.call("SceneRenderOptions", options, 3).i32(6);
  toggle.call("SceneRenderOptions", options, 0).i32(6).byte(1);
  toggle.call("SceneRenderOptions", options, 3).i32(6);
  toggle.call("SceneRenderOptions", options, 0).i32(9).put(2.5f).put(-1.0f);
  toggle.call("SceneRenderOptions", options, 1).i32(9);
  toggle.call("SceneRenderOptions", options, 2).i32(9);
  toggle.call("SceneRenderOptions", options, 3).i32(9);
  std::vector<unsigned char> t = toggle.run();
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(at<float>(t, 2), 2.5f);
  EXPECT_EQ(at<float>(t, 6), -1.0f);
  EXPECT_EQ(t[10], 0);
}

// A panel laid out through the bridge: a box layout holding a background and a spacer.
TEST(SceneClassesTest, PanelsLayoutsAndBackgroundsThroughTheBridge) {
  registerKeys();
  const uint32_t panelKey = 83001, layoutKey = 83002, bgKey = 83003, surfaceKey = 83004;
  Batch b;
  b.create("RenderPanel", panelKey).create("BoxLayout", layoutKey);
  b.create("ClearableBackground", bgKey).create("RenderBuffer", surfaceKey);
  b.call("ClearableBackground", bgKey, 3).put(std::array<float, 4>{1, 0, 0, 1});
  b.call("ClearableBackground", bgKey, 0).byte(1);
  b.call("BoxLayout", layoutKey, 0).u32(bgKey).u32(1).u32(0);
  b.call("BoxLayout", layoutKey, 1).i32(20);
  b.call("RenderPanel", panelKey, 0).u32(layoutKey);
  b.call("RenderPanel", panelKey, 4).put(std::array<int32_t, 4>{0, 0, 40, 30});
  // A RenderBuffer is called through ARenderSurface's class key, because that class declares the
  // method. The background is called through ARenderComponent below in the same way.
  b.call("ARenderSurface", surfaceKey, 1).u32(panelKey);
  b.call("ARenderSurface", surfaceKey, 3).put(std::array<int32_t, 2>{40, 30});
  b.call("ARenderSurface", surfaceKey, 4);
  b.call("ARenderComponent", bgKey, 1);
  b.call("RenderPanel", panelKey, 3);
  std::vector<unsigned char> reply = b.run();
  // The surface's size fills bytes 0 to 7 as two int32s; the answers of the background and of the
  // panel's isEnabled follow as single bytes at 8 and 9.
  EXPECT_EQ(at<int32_t>(reply, 0), 40);
  EXPECT_EQ(at<int32_t>(reply, 4), 30);
  EXPECT_EQ(reply[8], 1);
  EXPECT_EQ(reply[9], 1);

  auto layout = BoxLayoutNatives::header()->get(layoutKey);
  ASSERT_NE(layout, nullptr);
  // The background and the spacer of 20 each count as one entry, so removing the background below
  // leaves 1.
  EXPECT_EQ(layout->count(), 2u);
  auto panel = RenderPanelNatives::header()->get(panelKey);
  EXPECT_EQ(panel->layout(), layout);
  auto surface = RenderBufferNatives::header()->get(surfaceKey);
  EXPECT_EQ(surface->panel(), panel);
  auto bg = ClearableBackgroundNatives::header()->get(bgKey);
  EXPECT_EQ(bg->color(), (std::array<float, 4>{1, 0, 0, 1}));

  // Removing a component the layout holds, then the root panel.
  Batch r;
  r.call("BoxLayout", layoutKey, 2).u32(bgKey);
  // Key 0 stands for no panel and clears the surface's root, unlike a key that names no object.
  r.call("ARenderSurface", surfaceKey, 1).u32(0);
  r.run();
  EXPECT_EQ(layout->count(), 1u);
  EXPECT_EQ(surface->panel(), nullptr);
}

// A panel never hears its own changes through layouts: a layout given its own panel (box or
// overlay), or the panel that holds its panel, and a panel given a layout that holds it, fail the
// call with an error (IllegalArgumentException in Java) and change nothing; isEnabled, which asks
// the panel's components, then answers.
TEST(SceneClassesTest, PanelsAndLayoutsThatWouldHearThemselvesAreRefused) {
  registerKeys();
  // Keys of this test alone: a run of the whole program keeps every test's objects.
  const uint32_t top = 84201, box = 84202, inner = 84203, overlay = 84204, loose = 84205,
                 bg = 84206;
  Batch make;
  make.create("RenderPanel", top).create("BoxLayout", box).create("RenderPanel", inner);
  make.create("OverlayLayout", overlay).create("BoxLayout", loose);
  make.create("ClearableBackground", bg);
  // The links made here form a chain: top has box, box holds inner, inner has overlay, overlay
  // holds bg. Loose holds top but is no panel's layout, so that link closes no ring and is
  // accepted.
  make.call("RenderPanel", top, 0).u32(box);                                  // setLayout
  make.call("RenderPanel", inner, 0).u32(overlay);                            // setLayout
  make.call("BoxLayout", box, 0).u32(inner).u32(1).u32(0);                    // add
  make.call("OverlayLayout", overlay, 0).u32(bg).u32(0).put(1.0f).put(1.0f);  // add
  make.call("BoxLayout", loose, 0).u32(top).u32(1).u32(0);                    // add
  make.run();

  struct Case {
    const char* what;
    void (*call)(Batch&);
    const char* says;
  };
  // The lambdas can use the keys without capturing them because they are constants passed by
  // value; handing one to put, which takes a reference, would not compile. The number in each
  // message is the key of the argument refused, not of the object called.
  const Case cases[] = {
      {"a box layout given its own panel",
       [](Batch& b) { b.call("BoxLayout", box, 0).u32(top).u32(1).u32(0); },
       "A layout cannot hold component 84201"},
      {"an overlay layout given its own panel",
       [](Batch& b) { b.call("OverlayLayout", overlay, 0).u32(inner).u32(0).put(1.0f).put(1.0f); },
       "A layout cannot hold component 84203"},
      {"a layout given the panel that holds its panel",
       [](Batch& b) { b.call("OverlayLayout", overlay, 0).u32(top).u32(0).put(1.0f).put(1.0f); },
       "A layout cannot hold component 84201"},
      {"a panel given a layout that holds it",
       [](Batch& b) { b.call("RenderPanel", top, 0).u32(loose); },
       "A panel cannot take layout 84205"},
      {"a panel given the layout of the panel that holds it",
       [](Batch& b) { b.call("RenderPanel", inner, 0).u32(box); },
       "A panel cannot take layout 84202"},
  };
  auto topPanel = RenderPanelNatives::header()->get(top);
  auto innerPanel = RenderPanelNatives::header()->get(inner);
  auto boxLayout = BoxLayoutNatives::header()->get(box);
  auto overlayLayout = OverlayLayoutNatives::header()->get(overlay);
  // The cases share one set of objects. This works because a refused call changes nothing, so each
  // case starts from the links made above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Batch batch;
    c.call(batch);
    // Caught by hand so that the message can be read too; an exception of another type leaves the
    // test and fails it.
    try {
      batch.run();
      ADD_FAILURE() << "the link was made";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("hears its changes"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(topPanel->layout(), boxLayout);
    EXPECT_EQ(innerPanel->layout(), overlayLayout);
    ASSERT_EQ(boxLayout->count(), 1u);
    EXPECT_EQ(boxLayout->componentAt(0), innerPanel);
    ASSERT_EQ(overlayLayout->count(), 1u);
    // isEnabled of both panels: the background is visible.
    Batch ask;
    // The question goes from top through box to inner, and through overlay to the background. A
    // ring among the links would lead it back to a panel already asked.
    ask.call("RenderPanel", top, 3).call("RenderPanel", inner, 3);
    const std::vector<unsigned char> reply = ask.run();
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(reply[1], 1);
  }
}

TEST(SceneClassesTest, SurfaceCallsWithoutAContext) {
  registerKeys();
  const uint32_t buffer = 84001, file = 84002;
  Batch b;
  b.create("RenderBuffer", buffer).create("RenderFile", file);
  b.callStatic("RenderWindow", 0);
  b.call("VirtualRenderSurface", buffer, 1);
  b.call("VirtualRenderSurface", buffer, 3);
  b.call("ARenderSurface", buffer, 8);
  // A text is sent as its count of UTF-16 units and then the units, so 3 is followed by 6 bytes.
  b.call("RenderFile", file, 2).u32(3).put(u'a').put(u'/').put(u'b');
  b.call("RenderFile", file, 3);
  b.call("ARenderSurface", buffer, 5).i32(633075).i32(1);
  b.call("ARenderSurface", buffer, 5).i32(717615).put(16.0);
  std::vector<unsigned char> reply = b.run();
  EXPECT_EQ(at<int32_t>(reply, 0), 4252);
  EXPECT_EQ(at<int32_t>(reply, 4), 0);
  EXPECT_EQ(at<int32_t>(reply, 8), 0);
  EXPECT_EQ(at<int32_t>(reply, 12), -1) << "no parent";
  EXPECT_EQ(reply[16], 1);
  EXPECT_EQ(reply[17], 1);
  EXPECT_EQ(at<int32_t>(reply, 22), -1);
  // The path's reply starts at 26 with its length, 3, and its units follow from 30. The bytes
  // before it answer the static call, in 0 to 3, and the calls on the buffer.
  EXPECT_EQ(at<int32_t>(reply, 26), 3);
  EXPECT_EQ(at<char16_t>(reply, 30), u'a');
  EXPECT_EQ(RenderFileNatives::header()->get(file)->path(), "a/b");

  // A buffer without a parent cannot render: the call fails instead of passing silently.
  Batch render;
  render.call("RenderBuffer", buffer, 0).put(std::array<int32_t, 4>{0, 0, 4, 4});
  EXPECT_ANY_THROW(render.run());
  Batch toFile;
  toFile.call("RenderFile", file, 0).u32(1).put(u'x').put(std::array<int32_t, 4>{0, 0, 4, 4});
  EXPECT_ANY_THROW(toFile.run());
}

// The GL information reply keeps its layout: the vendor, renderer and GL version texts, the
// version's three numbers and the rest of its text, the same for GLSL, then the driver build
// number. A surface without a context answers empty texts, zeros and build -1.
TEST(SceneClassesTest, GLInfoOfASurfaceWithoutAContext) {
  registerKeys();
  const uint32_t buffer = 84101;
  Batch b;
  b.create("RenderBuffer", buffer)
      .call("ARenderSurface", buffer, 6)
      .call("ARenderSurface", buffer, 6);
  std::vector<unsigned char> reply = b.run();
  // An empty text is just its 4-byte length of 0, so twelve zeros fill the first 48 bytes: three
  // texts, three numbers and a text for GL, then a text, three numbers and a text for GLSL. The
  // build number at 48 brings the reply to 52 bytes.
  for (size_t i = 0; i < 48; i += 4) EXPECT_EQ(at<int32_t>(reply, i), 0) << i;
  EXPECT_EQ(at<int32_t>(reply, 48), -1);
  EXPECT_EQ(at<int32_t>(reply, 52 + 48), -1) << "the second reply follows the first's 52 bytes";
}

// Every method of every scene class is typed, so the build writes every Java writer from the
// entry that reads it.
TEST(SceneClassesTest, EverySceneMethodIsTyped) {
  registerNativeClasses();
  for (const char* name : registeredSceneClassNames()) {
    INativeHeader* header = headerForName(name);
    ASSERT_NE(header, nullptr) << name;
    for (bool statics : {false, true}) {
      std::vector<std::string_view> methods = header->methodNames(statics);
      std::vector<const char*> wires = header->methodWires(statics);
      // Names and wires are parallel lists: entry i of both describes the method with index i. A
      // null wire marks a method without a typed signature.
      for (size_t i = 0; i < wires.size(); ++i) {
        EXPECT_NE(wires[i], nullptr) << name << " " << methods[i];
      }
    }
  }
  for (const char* initialised : {"GeomDisplay", "NativeMaterial"}) {
    INativeHeader* header =
        headerForName("quenvale.scene3d.nativebuffered." + std::string(initialised));
    ASSERT_NE(header, nullptr) << initialised;
    EXPECT_STREQ(header->initWire(), "(@)V") << initialised;
  }
}

// A reply never runs past the reply buffer: a call whose reply does not fit fails.
TEST(SceneClassesTest, RepliesStayInsideTheReplyBuffer) {
  registerKeys();
  const uint32_t box = 85001;
  Batch make;
  make.create("BoundsCalculator", box);
  make.run();
  Batch b;
  b.call("BoundsCalculator", box, 0).call("BoundsCalculator", box, 1);
  // The two replies fit in 48 bytes but not in 40. The batch below sends the same calls, so the
  // capacity alone decides between failure and success.
  EXPECT_ANY_THROW(b.run(40));
  Batch fits;
  fits.call("BoundsCalculator", box, 0).call("BoundsCalculator", box, 1);
  EXPECT_NO_THROW(fits.run(48));
}

}  // namespace scene_classes_test
