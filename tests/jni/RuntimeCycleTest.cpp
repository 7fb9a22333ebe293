// Load and unload cycles of the library's runtime, as the load routine and JNI_OnUnload run them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bridge/NativeManager.h"
#include "core/text/Log.h"
#include "core/text/Message.h"
#include "core/util/Runtime.h"
#include "io/IFileSystem.h"
#include "jni/StartupRegistrations.h"
#include "objdb/Attribute.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "scenebind/SceneClasses.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator holds for the program.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define VANDRILE_HEAP_BYTES 1
#endif

namespace {

template <class Stream>
void writeAndReadBack(const std::string& path) {
  auto* global = new AttributeSet();
  global->addDouble("PORO", 0.25);
  auto* rock = new Attr<util_String>("ROCK", util_String("granite"));
  global->addAttribute(rock);
  rock->release();
  auto* cell = new AttributeSet(global);
  auto* nx = new Attr<int>("NX", 10);
  cell->addAttribute(nx);
  nx->release();
  {
    Stream out(path.c_str(), 2);
    db_Persistent* root = cell;
    out.writeRef(root);
    out.close();
  }
  delete cell;
  delete global;

  ASSERT_TRUE(defaultFileSystem()->exists(path));
  db_Persistent* read = nullptr;
  {
    Stream in(path.c_str(), 1);
    in.readRef(read);
    in.close();
  }
  auto* readCell = dynamic_cast<AttributeSet*>(read);
  ASSERT_NE(readCell, nullptr);
  ASSERT_NE(readCell->getAttribute("NX"), nullptr);
  ASSERT_NE(readCell->getParent(), nullptr);
  EXPECT_NE(readCell->getAttribute("PORO"), nullptr);  // found through the parent
  AttributeSet* readGlobal = readCell->getParent();
  delete readCell;
  delete readGlobal;
}

// What one load of the library does with its services: the load routine's registrations (all it
// does before it turns to the Java VM), object files of both forms through the default file
// system, a message through a replaced sink and a line of the process log.
void oneLoad(const TempDir& dir) {
  runtime::Runtime runtime;
  registerLibraryServices();
  ASSERT_NE(CreatorRegistry::lookup("class TrimmedCurve3d"), nullptr);
  writeAndReadBack<db_BinaryStream>(dir.file("sets.bin"));
  writeAndReadBack<db_TextStream>(dir.file("sets.txt"));
  int shown = 0;
  setMessageSink([&shown](const Message&) { ++shown; });
  Message("a message of this load").show();
  EXPECT_EQ(shown, 1);
  setMessageSink({});
  logMessage(LogSeverity::info, "a log line of this load");
  EXPECT_GT(runtime::Runtime::serviceCount(), 10u);
}

TEST(RuntimeCycle, AnUnloadDestroysEveryServiceAndTheNextLoadRegistersAgain) {
  TempDir dir;
  oneLoad(dir);
  EXPECT_EQ(runtime::Runtime::serviceCount(), 0u);
  EXPECT_EQ(CreatorRegistry::lookup("class AttributeSet"), nullptr);  // a table of its own
  oneLoad(dir);  // registers into a new table and reads the same files again
  EXPECT_EQ(runtime::Runtime::serviceCount(), 0u);
}

// Runs one command batch without a Java environment.
void runBatch(std::vector<unsigned char> bytes, uint32_t count) {
  unsigned char reply[16];
  NativeManager::dispatch(nullptr, bytes.data(), bytes.size(), reply, sizeof reply, count, false, 0,
                          0);
}

// The create command of an object of class key `classKey` under object key `objectKey`.
std::vector<unsigned char> createCommand(uint32_t classKey, uint32_t objectKey) {
  std::vector<unsigned char> bytes(9, 0);
  std::memcpy(&bytes[1], &classKey, 4);
  std::memcpy(&bytes[5], &objectKey, 4);
  return bytes;
}

// A scene object Java still holds when the library unloads dies with the runtime, and the next
// load knows none of the old object keys or class keys: Java's new class loader hands out its
// own.
TEST(RuntimeCycle, SceneObjectsAndClassKeysGoWithTheRuntime) {
  const char* const actorClass = "quenvale.scene3d.nativebuffered.GenericActor";
  std::weak_ptr<IObject> held;
  {
    runtime::Runtime runtime;
    registerLibraryServices();
    NativeManager::registerClassKey(11, actorClass);
    runBatch(createCommand(11, 901), 1);
    held = scenebind::IObjectNatives::header()->get(901);
    ASSERT_FALSE(held.expired());
  }
  EXPECT_TRUE(held.expired()) << "the object Java held is destroyed with the runtime";

  runtime::Runtime runtime;
  registerLibraryServices();
  EXPECT_EQ(scenebind::IObjectNatives::header()->get(901), nullptr);
  EXPECT_THROW(runBatch(createCommand(11, 902), 1), std::exception) << "an old class key";
  NativeManager::registerClassKey(12, actorClass);
  runBatch(createCommand(12, 902), 1);
  EXPECT_NE(scenebind::GenericActorNatives::header()->get(902), nullptr);
}

// After a first load (which may make what lives as long as the process: Boost.Log's core, the
// creators of class templates), each further load and unload gives back all the memory it took.
TEST(RuntimeCycle, ALoadAndUnloadLeavesNoHeapBehind) {
#ifndef VANDRILE_HEAP_BYTES
  GTEST_SKIP() << "the sanitizer's allocator counts the heap";
#else
  TempDir dir;
  oneLoad(dir);
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  oneLoad(dir);
  oneLoad(dir);
  EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
#endif
}

}  // namespace
