#include "jni/NativeTable.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using jnitable::detail::fits;

// The compiler refuses a table entry whose handler does not fit its signature; these are the
// cases it must tell apart.
static_assert(fits<void>("()V"));
static_assert(fits<jint, jint, jdouble>("(ID)I"));
static_assert(
    fits<jobject, jobject, jint>("(Lvandrile/legacy/nmt/AttributeSet;I)Ljava/lang/Object;"));
static_assert(fits<jstring, jstring>("(Ljava/lang/String;)Ljava/lang/String;"));
static_assert(fits<void, jint, jdoubleArray, jdoubleArray>("(I[D[D)V"));
static_assert(fits<jobjectArray>("()[Ljava/lang/String;"));
static_assert(fits<jobject>("()[[I"), "jobject carries any reference");
static_assert(!fits<jint>("()D"), "result type");
static_assert(!fits<void, jint>("(J)V"), "argument type");
static_assert(!fits<void, jint>("()V"), "an argument too many");
static_assert(!fits<void>("(I)V"), "an argument too few");
static_assert(!fits<void, jstring>("(Ljava/lang/Object;)V"), "jstring is only a String");
static_assert(!fits<void, jdoubleArray>("([I)V"), "array element type");
static_assert(!fits<void, jobject>("(Ljava/lang/String)V"), "descriptor without its ';'");
static_assert(!fits<void, jobject, jobject>("(L;Ljava/lang/String;)V"), "empty class name");
static_assert(!fits<void>("()"), "no result");
static_assert(!fits<void>("()VV"), "text after the result");
static_assert(!fits<void>("V"), "no argument list");

jint twice(JNIEnv*, jclass, jint value) {
  if (value < 0) throw 3;
  return 2 * value;
}

TEST(NativeTableTest, EntriesCarryTheJavaNameSignatureAndFormOfTheirNative) {
  using N = jnitable::NativesOf<"p_q/Some_Class">;
  jnitable::Native native = N::native<"twice_it", "(I)I", &twice>();
  EXPECT_EQ(std::string_view(native.name()), "twice_it");
  EXPECT_EQ(std::string_view(native.signature()), "(I)I");
  EXPECT_TRUE(native.isStatic());
  EXPECT_EQ(std::string_view(N::table({&native, 1}).javaClass), "p_q/Some_Class");

  // The function the VM calls runs the handler inside the boundary, which names the native by
  // its JNI short name; without a JNIEnv the error only makes the result 0.
  auto call = reinterpret_cast<jint(JNICALL*)(JNIEnv*, jclass, jint)>(native.function());
  EXPECT_EQ(call(nullptr, nullptr, 21), 42);
  EXPECT_EQ(call(nullptr, nullptr, -1), 0);
  EXPECT_EQ(
      std::string_view(jnitable::detail::Thunk<"p_q/Some_Class", "twice_it", &twice>::kName.data()),
      "Java_p_1q_Some_1Class_twice_1it");
}

}  // namespace
