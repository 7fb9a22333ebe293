// Every parameter of both tables, through its generated functions: set stores
// exactly its key with the attribute type of its kind, init keeps a stored
// value, and get follows the parent chain.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "params/TetradConstants.h"
#include "params/ToughConstants.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::Kind;
using paramstore::TypeOf;

// Distinct sample values of each kind; pointers point into the fixture.
struct Samples {
  // Two samples per kind, so n is 0 or 1. Attributes of kind Value or Set keep addresses of these
  // members, so a Samples object must outlive each Param built from it and must not be moved
  // meanwhile.
  ValueConst values[2] = {ValueConst(1.0), ValueConst(2.0)};
  AttributeSet sets[2];

  template <Kind K>
  TypeOf<K> get(int n) {
    // With if constexpr only the branch for K is compiled, so each return needs to fit just its
    // own TypeOf<K>. For n = 1 the samples are 101, 1.25, "text1", &values[1] and &sets[1].
    if constexpr (K == Kind::Int) return 100 + n;
    if constexpr (K == Kind::Double) return 0.25 + n;
    if constexpr (K == Kind::String) return util_String(("text" + std::to_string(n)).c_str());
    if constexpr (K == Kind::Value) return &values[n];
    if constexpr (K == Kind::Set) return &sets[n];
  }
};

// Both arguments deduce the same T, so a getter whose result type differs from its kind's
// TypeOf<K> fails to compile instead of being converted silently. Pointers compare by address.
template <class T>
bool same(const T& a, const T& b) {
  return a == b;
}

// One table row with its C++ types erased, so that a single loop can check parameters of different
// kinds.
struct Param {
  std::string key;  // with the index used below for an indexed parameter
  Kind kind;
  bool indexed;
  std::function<void(AttributeSet*, int)> set;    // sample n
  std::function<void(AttributeSet*, int)> init;   // sample n
  std::function<bool(AttributeSet*, int)> reads;  // get gives sample n
  std::function<bool(const Attribute*)> holdsKind;
};

// The smallest int gives the longest indexed keys.
constexpr int kIndex = INT_MIN;

// K cannot be deduced and is given by the caller; the function types are deduced. The lambdas hold
// s by reference and the functions by copy.
template <Kind K, class Get, class Init, class Set>
Param plain(Samples& s, const char* key, Get get, Init init, Set set) {
  return Param{
      key,
      K,
      false,
      [&s, set](AttributeSet* a, int n) { set(a, s.get<K>(n)); },
      [&s, init](AttributeSet* a, int n) { init(a, s.get<K>(n)); },
      [&s, get](AttributeSet* a, int n) { return same(get(a), s.get<K>(n)); },
      [](const Attribute* a) { return dynamic_cast<const Attr<TypeOf<K>>*>(a) != nullptr; }};
}

template <Kind K, class Get, class Init, class Set>
Param indexed(Samples& s, const char* key, Get get, Init init, Set set) {
  // The stored key is expected to be the base key followed directly by the decimal index, sign
  // included: a base key TOUGH_A would give TOUGH_A-2147483648.
  return Param{
      std::string(key) + std::to_string(kIndex),
      K,
      true,
      [&s, set](AttributeSet* a, int n) { set(a, kIndex, s.get<K>(n)); },
      [&s, init](AttributeSet* a, int n) { init(a, kIndex, s.get<K>(n)); },
      [&s, get](AttributeSet* a, int n) { return same(get(a, kIndex), s.get<K>(n)); },
      [](const Attribute* a) { return dynamic_cast<const Attr<TypeOf<K>>*>(a) != nullptr; }};
}

// Pasting the table's indexing word selects the builder: Plain gives paramRow_Plain, which the
// macros below turn into plain. The expansion uses locals named params and samples, so it works
// only in functions that have both.
#define ROW(ns, kind, indexing, name)                                                       \
  params.push_back(paramRow_##indexing<Kind::kind>(samples, ns::KEY_##name, &ns::get##name, \
                                                   &ns::init##name, &ns::set##name));
#define paramRow_Plain plain
#define paramRow_Indexed indexed

std::vector<Param> toughParams(Samples& samples) {
  std::vector<Param> params;
#define PARAM(kind, indexing, name) ROW(ToughConstants, kind, indexing, name)
// The escaped spelling is dropped, since these checks need only the C++ name.
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/ToughParams.inc"
  return params;
}

std::vector<Param> tetradParams(Samples& samples) {
  std::vector<Param> params;
// PARAM gets a different body here than in toughParams, which compiles only because the include
// there leaves PARAM undefined again.
#define PARAM(kind, indexing, name) ROW(TetradConstants, kind, indexing, name)
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/TetradParams.inc"
  return params;
}

void checkEveryParameter(const std::vector<Param>& params, const char* prefix) {
  for (const Param& p : params) {
    SCOPED_TRACE(p.key);
    // rfind with position 0 can match only at the start, so this is a prefix test. A failing
    // ASSERT returns from the function, leaving the remaining parameters unchecked.
    ASSERT_EQ(p.key.rfind(prefix, 0), 0u);
    AttributeSet parent;
    p.set(&parent, 0);
    std::map<std::string, const Attribute*> own;
    parent.buffer().forEach(
        [&](const util_String& name, const Attribute* a) { own[name.c_str()] = a; });
    // Must be an ASSERT, because the next lines dereference begin().
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.begin()->first, p.key);
    EXPECT_TRUE(p.holdsKind(own.begin()->second));
    EXPECT_TRUE(p.reads(&parent, 0));

    // The parent already holds sample 0, so init with sample 1 has to leave it alone.
    p.init(&parent, 1);
    EXPECT_TRUE(p.reads(&parent, 0));

    // Declared after parent and so destroyed before it, which keeps the parent pointer valid for
    // the child's whole life.
    AttributeSet child(&parent);
    EXPECT_TRUE(p.reads(&child, 0));
    EXPECT_FALSE(child.isDefined(p.key.c_str()));
    // The child can already read sample 0 through its parent, yet init stores sample 1: it looks
    // only at the set's own attributes.
    p.init(&child, 1);
    EXPECT_TRUE(p.reads(&child, 1));
    EXPECT_TRUE(p.reads(&parent, 0));
    // Going through sample 0 makes the second set a real change, as the child already held sample
    // 1. The size check then shows that set replaces and does not add a second attribute.
    p.set(&child, 0);
    p.set(&child, 1);
    EXPECT_TRUE(p.reads(&child, 1));
    EXPECT_EQ(child.buffer().size(), 1u);
  }
}

// A combination that no parameter has gets no entry, so the expected maps list exactly those that
// occur, and their counts add up to the table size.
std::map<std::pair<Kind, bool>, int> kinds(const std::vector<Param>& params) {
  std::map<std::pair<Kind, bool>, int> counts;
  for (const Param& p : params) ++counts[{p.kind, p.indexed}];
  return counts;
}

TEST(ParamTableTest, EveryToughParameter) {
  Samples samples;
  std::vector<Param> params = toughParams(samples);
  EXPECT_EQ(params.size(), 244u);
  EXPECT_EQ(kinds(params), (std::map<std::pair<Kind, bool>, int>{{{Kind::Double, false}, 131},
                                                                 {{Kind::Double, true}, 19},
                                                                 {{Kind::Int, false}, 74},
                                                                 {{Kind::String, false}, 14},
                                                                 {{Kind::Value, false}, 3},
                                                                 {{Kind::Set, false}, 1},
                                                                 {{Kind::Set, true}, 2}}));
  checkEveryParameter(params, "TOUGH_");
}

TEST(ParamTableTest, EveryTetradParameter) {
  Samples samples;
  std::vector<Param> params = tetradParams(samples);
  EXPECT_EQ(params.size(), 169u);
  EXPECT_EQ(kinds(params), (std::map<std::pair<Kind, bool>, int>{{{Kind::Int, false}, 64},
                                                                 {{Kind::Double, false}, 51},
                                                                 {{Kind::Double, true}, 20},
                                                                 {{Kind::String, false}, 6},
                                                                 {{Kind::Value, false}, 26},
                                                                 {{Kind::Set, false}, 1},
                                                                 {{Kind::Set, true}, 1}}));
  checkEveryParameter(params, "TETRAD_");
}

}  // namespace
