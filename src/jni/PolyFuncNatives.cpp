// The natives of vandrile.legacy.value.PolyFunc. Coefficient indices and sizes
// come from Java and are checked: a bad one raises a Java exception and
// changes nothing. A size beyond 2^27 coefficients (1 GiB) raises
// IllegalArgumentException.

#include <jni.h>

#include <memory>
#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "valuebase/PolyFunc.h"

namespace poly_func_natives {
namespace {

PolyFunc& polyOf(JNIEnv* env, jobject self) {
  auto* poly = legacypeer::get<PolyFunc>(env, self);
  if (poly == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the PolyFunc has no native polynomial");
  return *poly;
}

int checkedIndex(JNIEnv* env, const PolyFunc& poly, jint i) {
  if (!poly.isIndex(i)) {
    const std::string text = "coefficient " + std::to_string(i) + " of a polynomial of " +
                             std::to_string(poly.getSize());
    legacypeer::throwJava(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  return i;
}

void create(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::make_unique<PolyFunc>());
}

void destroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

jint getSize(JNIEnv* env, jobject self) {
  return static_cast<jint>(polyOf(env, self).getSize());
}

jdouble getCoeff(JNIEnv* env, jobject self, jint i) {
  const PolyFunc& poly = polyOf(env, self);
  return poly.getCoeff(checkedIndex(env, poly, i));
}

void setCoeff(JNIEnv* env, jobject self, jint i, jdouble value) {
  PolyFunc& poly = polyOf(env, self);
  poly.setCoeff(checkedIndex(env, poly, i), value);
}

// The most coefficients a polynomial takes from Java: 1 GiB of them, the
// same bound as a decoded picture's. A larger array would take memory most
// machines cannot give, or give it only by paging the process out.
constexpr jint kMaxCoefficients = jint{1} << 27;

void setSize(JNIEnv* env, jobject self, jint n) {
  PolyFunc& poly = polyOf(env, self);
  if (n < 0 || n > kMaxCoefficients) {
    const std::string text = "a polynomial cannot have " + std::to_string(n) +
                             " coefficients (at most " + std::to_string(kMaxCoefficients) + ")";
    legacypeer::throwJava(env, "java/lang/IllegalArgumentException", text.c_str());
  }
  // The new array is made before the old one goes: a failed allocation
  // (OutOfMemoryError) leaves the polynomial as it was.
  poly.setSize(n);
}

using N = jnitable::NativesOf<"vandrile/legacy/value/PolyFunc">;

}  // namespace
}  // namespace poly_func_natives

jnitable::JavaClassNatives polyFuncNatives() {
  using namespace poly_func_natives;
  static const jnitable::Native natives[] = {
      N::native<"create", "()V", &create>(),       N::native<"delete", "()V", &destroy>(),
      N::native<"getSize", "()I", &getSize>(),     N::native<"getCoeff", "(I)D", &getCoeff>(),
      N::native<"setCoeff", "(ID)V", &setCoeff>(), N::native<"setSize", "(I)V", &setSize>(),
  };
  return N::table(natives);
}
