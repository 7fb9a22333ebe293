/*
 * Runs jniBoundary around bodies that return or throw, and checks what a Java caller would see:
 * the result, the class and text of the pending exception, and whether local references were given
 * back. A fake JNIEnv stands in for the VM; its function table records the calls, and of() leads
 * from the JNIEnv pointer back to the recording fields. Some bodies make allocation fail before
 * they throw, so allocation has to be allowed again before the expectations run.
 */
#include "jni/JniBoundary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "bridge/BridgeError.h"
#include "bridge/JniUtil.h"
#include "core/os/FileError.h"
#include "io/ReadStream.h"
#include "objdb/db_FileError.h"
#include "support/FailingAllocation.h"
#include "tetrad/TetradFiles.h"

namespace {

// The few functions of a JNIEnv that the boundary uses, recording the Java exception made pending.
// It stores the text without allocating, so that it works while allocations fail.
struct FakeJavaEnv {
  // Entries that the constructor does not fill stay null, so a boundary that starts using another
  // JNI function needs an entry here first.
  JNINativeInterface_ table{};
  JNIEnv env{};
  bool pending = false;
  // Copies into these buffers stop one byte short of their size, so the zero at the end stays and
  // a longer text is cut.
  char thrown[256] = {};
  char thrownClass[64] = {};  // the class of the exception made pending
  char foundClass[64] = {};   // the class FindClass was last asked for
  // FindClass adds one and DeleteLocalRef takes one away, so 0 after a call means that no
  // reference was left over.
  int localRefs = 0;

  // The lambdas capture nothing, as they must convert to plain function pointers; they reach the
  // object through of().
  FakeJavaEnv() {
    table.ExceptionCheck = [](JNIEnv* e) -> jboolean { return of(e).pending; };
    table.FindClass = [](JNIEnv* e, const char* name) -> jclass {
      FakeJavaEnv& fake = of(e);
      std::strncpy(fake.foundClass, name, sizeof fake.foundClass - 1);
      ++fake.localRefs;
      // Just a non-null value to pass back: the fake never looks inside a jclass.
      return reinterpret_cast<jclass>(&fake.table);
    };
    table.ThrowNew = [](JNIEnv* e, jclass, const char* text) -> jint {
      FakeJavaEnv& fake = of(e);
      fake.pending = true;
      std::strncpy(fake.thrown, text, sizeof fake.thrown - 1);
      // The jclass argument is ignored, so the class recorded is the one FindClass was asked for
      // last.
      std::memcpy(fake.thrownClass, fake.foundClass, sizeof fake.thrownClass);
      return 0;
    };
    table.DeleteLocalRef = [](JNIEnv* e, jobject) { --of(e).localRefs; };
    env.functions = &table;
  }
  // A copy's env would still point to the table of the object it was copied from.
  FakeJavaEnv(const FakeJavaEnv&) = delete;

  static FakeJavaEnv& of(JNIEnv* e) {
    return *reinterpret_cast<FakeJavaEnv*>(reinterpret_cast<char*>(e) - offsetof(FakeJavaEnv, env));
  }
};

// The expected "Unknown error in ..." texts below contain this name and must change with it.
constexpr const char* kExport = "Java_test_Natives_run";

// An error whose text is not ASCII (and too long for a string without allocation), after whose
// throw memory runs out.
struct NonAsciiErrorThenNoMemory : std::exception {
  NonAsciiErrorThenNoMemory() { failalloc::failAll(); }
  const char* what() const noexcept override { return "No paint left in the caf\xC3\xA9"; }
};

// The same with an ASCII text.
struct AsciiErrorThenNoMemory : std::exception {
  AsciiErrorThenNoMemory() { failalloc::failAll(); }
  const char* what() const noexcept override { return "plain text"; }
};

// The emoji case shows the conversion: U+1F600 is the pair D83D DE00 in Java, and each half
// becomes three bytes, ED A0 BD and ED B8 80.
TEST(JniBoundaryTest, ErrorsBecomeOneJavaExceptionWithTheirText) {
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* thrown;
  } cases[] = {
      {"standard exception", [] { throw std::runtime_error("out of paint"); }, "out of paint"},
      {"non-ASCII text in modified UTF-8", [] { throw std::runtime_error("\xF0\x9F\x98\x80"); },
       "\xED\xA0\xBD\xED\xB8\x80"},
      {"short read", [] { throwShortRead(); }, "Unknown error in Java_test_Natives_run"},
      {"other type", [] { throw 2.5; }, "Unknown error in Java_test_Natives_run"},
      {"no memory for a non-ASCII text", [] { throw NonAsciiErrorThenNoMemory(); },
       jniutil::kNoMemoryForErrorText},
      {"no memory for an ASCII text", [] { throw AsciiErrorThenNoMemory(); }, "plain text"},
      {"no memory for an error without text",
       [] {
         // An int has no constructor that could do this, so the body itself turns allocation off.
         failalloc::failAll();
         throw 1;
       },
       "Unknown error in Java_test_Natives_run"},
  };
  for (const Case& c : cases) {
    FakeJavaEnv java;
    jint result = jniBoundary(&java.env, kExport, [&] {
      // Not reached, since each body throws; 7 differs from the expected 0, so the two cannot be
      // confused.
      c.body();
      return 7;
    });
    // Must come before the expectations, which may allocate.
    failalloc::allowAll();
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_TRUE(java.pending) << c.name;
    EXPECT_STREQ(java.thrown, c.thrown) << c.name;
    EXPECT_EQ(java.localRefs, 0) << c.name;
  }
}

// Several of these types derive from others: bad_array_new_length from bad_alloc, and
// filesystem_error from runtime_error, which by itself becomes a plain Exception. The more special
// type has to win.
TEST(JniBoundaryTest, EachKindOfErrorReachesJavaAsItsJavaClass) {
  struct Case {
    std::function<void()> body;
    const char* javaClass;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "java/lang/OutOfMemoryError"},
      {[] { throw std::bad_array_new_length(); }, "java/lang/OutOfMemoryError"},
      {[] { throw std::out_of_range("index 4 of 3"); }, "java/lang/IndexOutOfBoundsException"},
      {[] { throw std::invalid_argument("no such key"); }, "java/lang/IllegalArgumentException"},
      {[] { throw FileError("cannot open a.sav"); }, "java/io/IOException"},
      {[] { throw db_FileError("damaged file"); }, "java/io/IOException"},
      {[] { throw tetrad::TetradFileError("cannot write a.dat"); }, "java/io/IOException"},
      {[] { throw std::filesystem::filesystem_error("no", std::error_code()); },
       "java/io/IOException"},
      {[] { throw handles::StaleHandle("deleted"); }, "java/lang/IllegalStateException"},
      {[] { throw PendingCommandError("a call pending"); }, "java/lang/IllegalStateException"},
      {[] { handles::HandleTable(0).add(nullptr, nullptr); }, "java/lang/OutOfMemoryError"},
      {[] { throw std::runtime_error("other"); }, "java/lang/Exception"},
      {[] { throw std::length_error("too long"); }, "java/lang/Exception"},
      {[] { throw 3; }, "java/lang/Exception"},
  };
  for (const Case& c : cases) {
    FakeJavaEnv java;
    jniBoundary(&java.env, kExport, c.body);
    EXPECT_TRUE(java.pending) << c.javaClass;
    EXPECT_STREQ(java.thrownClass, c.javaClass);
    EXPECT_EQ(java.localRefs, 0) << c.javaClass;
  }
}

TEST(JniBoundaryTest, ResultsPassAndFailureResultsReplaceThem) {
  FakeJavaEnv java;
  EXPECT_EQ(jniBoundary(&java.env, kExport, [] { return 42; }), 42);
  EXPECT_EQ(jniBoundary(&java.env, kExport, [] { return jboolean{JNI_TRUE}; }), JNI_TRUE);
  bool ran = false;
  jniBoundary(&java.env, kExport, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(java.pending);

  // The load routine has no JNIEnv: it reports by its result alone.
  jint load = jniBoundary(
      nullptr, "JNI_OnLoad", []() -> jint { throw std::runtime_error("no"); }, JNI_ERR);
  // JNI_ERR is -1, so it cannot be mistaken for the 0 that failing calls gave above.
  EXPECT_EQ(load, JNI_ERR);
}

TEST(JniBoundaryTest, JavasOwnPendingExceptionReachesJavaAsItIs) {
  FakeJavaEnv java;
  java.pending = true;
  std::strcpy(java.thrown, "from Java");
  jniBoundary(&java.env, kExport,
              [] { throw jniutil::PendingJavaException("a Java call of the export failed"); });
  // Without a pending exception this would become an "Unknown error" text; here a ThrowNew would
  // overwrite the text, so one check at the end covers both calls.
  jniBoundary(&java.env, kExport, [] { throw 1; });
  EXPECT_STREQ(java.thrown, "from Java");
}

}  // namespace
