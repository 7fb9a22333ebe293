/*
 * Checks the tables that list, for each Java class, its native methods with name, signature, JNI
 * export name and function. The two constants classes are built by their own functions and looked
 * at row by row; the module classes are found by name in libraryNatives(). The lookups return null
 * for what is not declared, which lets the tests also demand that certain natives are absent.
 */
#include "jni/LibraryNatives.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compares the signature as well as the name, since Java overloads share a name. The result points
// into the table, so the table must outlive it.
const jnitable::Native* find(const jnitable::JavaClassNatives& table, std::string_view name,
                             std::string_view signature) {
  for (const jnitable::Native& native : table.natives) {
    if (native.name() == name && native.signature() == signature) return &native;
  }
  return nullptr;
}

TEST(LibraryNativesTest, ParameterClassesDeclareThreeNativesPerRowAndTheirRemovals) {
  // Kept in named variables because the cases below hold pointers to them.
  const jnitable::JavaClassNatives tough = toughConstantsNatives();
  const jnitable::JavaClassNatives tetrad = tetradConstantsNatives();
  // Rows count three each (get, init, set), and removals come on top: 734 is 3 * 244 + 2 and 508
  // is 3 * 169 + 1. A new row or removal changes these totals.
  EXPECT_EQ(tough.natives.size(), 734u);
  EXPECT_EQ(tetrad.natives.size(), 508u);

  // Left open after the first parameter; each case adds the rest. With ")D" it is a getter
  // returning a double, with "D)V" a setter taking one.
  constexpr const char* kSet = "(Lvandrile/legacy/nmt/AttributeSet;";
  struct Case {
    const jnitable::JavaClassNatives* table;
    std::string name;
    std::string signature;
    const char* jniName;  // null: not declared
  };
  // JNI writes an underscore of a Java name as _1 and a package separator as a plain underscore.
  // So getPOR_DEFAULT is exported with getPOR_1DEFAULT at its end, but that escaped form must not
  // itself be declared as a Java name.
  const Case cases[] = {
      {&tough, "getPOR_DEFAULT", std::string(kSet) + ")D",
       "Java_vandrile_legacy_core_ToughConstants_getPOR_1DEFAULT"},
      {&tough, "initPOR_DEFAULT", std::string(kSet) + "D)V",
       "Java_vandrile_legacy_core_ToughConstants_initPOR_1DEFAULT"},
      {&tough, "setxpice", std::string(kSet) + "D)V",
       "Java_vandrile_legacy_core_ToughConstants_setxpice"},
      {&tough, "getPOR_1DEFAULT", std::string(kSet) + ")D", nullptr},
      {&tough, "removeSource", std::string(kSet) + "I)V",
       "Java_vandrile_legacy_core_ToughConstants_removeSource"},
      {&tetrad, "getOUTFUN_AQUIF", std::string(kSet) + ")I",
       "Java_vandrile_core_TetradConstants_getOUTFUN_1AQUIF"},
      {&tetrad, "removeWell", std::string(kSet) + "I)V",
       "Java_vandrile_core_TetradConstants_removeWell"},
      {&tetrad, "removeSource", std::string(kSet) + "I)V", nullptr},
  };
  for (const Case& c : cases) {
    const jnitable::Native* native = find(*c.table, c.name, c.signature);
    if (c.jniName == nullptr) {
      EXPECT_EQ(native, nullptr) << c.name << c.signature;
      continue;
    }
    // Asserts rather than expects, because the next lines dereference the pointer.
    ASSERT_NE(native, nullptr) << c.name << c.signature;
    EXPECT_TRUE(native->isStatic()) << c.name;
    EXPECT_EQ(std::string_view(native->jniName()), c.jniName);
  }
}

// insert() reports false in second for a value already in the set, which is how duplicates show.
// Overloads pass, since the key joins name and signature.
TEST(LibraryNativesTest, EveryClassHasOneTableAndEveryNativeOneEntry) {
  std::set<std::string> classes;
  for (const jnitable::JavaClassNatives& table : libraryNatives()) {
    EXPECT_TRUE(classes.insert(table.javaClass).second) << table.javaClass;
    std::set<std::string> natives;
    for (const jnitable::Native& native : table.natives) {
      EXPECT_NE(native.function(), nullptr);
      EXPECT_TRUE(natives.insert(std::string(native.name()) + native.signature()).second)
          << table.javaClass << "." << native.name() << native.signature();
    }
  }
}

// Gives null for a class without a table. The pointer leads into the list from libraryNatives()
// and is good only as long as that list lives.
const jnitable::JavaClassNatives* tableOf(std::string_view javaClass) {
  for (const jnitable::JavaClassNatives& table : libraryNatives()) {
    if (table.javaClass == javaClass) return &table;
  }
  return nullptr;
}

// The module classes' tables: their sizes, and the natives the application's classes declare but
// the VM never bound for them, which must stay out so that a call raises UnsatisfiedLinkError.
TEST(LibraryNativesTest, ModuleClassesDeclareTheirNativesAndLeaveTheUnboundOnesOut) {
  constexpr const char* kSet = "(Lvandrile/legacy/nmt/AttributeSet;";
  struct Case {
    const char* javaClass;
    // The exact size of the table, overloads included, so adding or dropping a native means
    // changing it here.
    size_t count;
    // For the larger tables only a sample: T2VOC names 6 of its 69.
    std::vector<std::string> bound;
    // Judged class by class: getCompWellAttr is unbound in T2VOC but bound in TMVOC, and getParam
    // is unbound in ECO2 but bound in ECO2N.
    std::vector<std::string> unbound;
  };
  const Case cases[] = {
      {"vandrile/legacy/eos/T2VOC",
       69,
       {"create", "getALAM", "setZCRIT", "getHENRY", "getVOCName", "setVOCName"},
       {"getCompWellAttr", "setCompWellAttr", "isCompWellDefined", "removeCompWell"}},
      {"vandrile/legacy/eos/TMVOC",
       151,
       {"create", "getActiveID", "getAMRES", "setZCRIT", "getP", "setSn", "isDefinedSw",
        "getCompBCAttr", "getCompWellAttr", "setCompWellAttr", "delete", "setLogicalVar"},
       {"getDiffuseFactor", "setDiffuseFactor", "getStateVar", "isStateVarDefined",
        "removeStateVar", "setStateVar", "isDefinedSn", "getMode"}},
      {"vandrile/legacy/eos/EWASG", 3, {"create", "getParam", "setParam"}, {}},
      {"vandrile/legacy/eos/ECO2", 1, {"create"}, {"getParam"}},
      {"vandrile/legacy/eos/ECO2N", 3, {"create", "getParam", "setParam"}, {}},
      {"vandrile/legacy/eos/HYDRATE", 11, {"create", "getPolyFuncParam", "setDiffOpt"}, {}},
      {"vandrile/legacy/nmt/AttributeSet", 18, {"addAttribute", "toMap", "destroy"}, {}},
  };
  for (const Case& c : cases) {
    const jnitable::JavaClassNatives* table = tableOf(c.javaClass);
    ASSERT_NE(table, nullptr) << c.javaClass;
    EXPECT_EQ(table->natives.size(), c.count) << c.javaClass;
    // Overloads fall together in this set, so the count above is taken from the table instead.
    std::set<std::string> names;
    for (const jnitable::Native& native : table->natives) {
      names.insert(native.name());
      // Unlike the natives of the constants classes, these are instance methods.
      EXPECT_FALSE(native.isStatic()) << c.javaClass << "." << native.name();
    }
    for (const std::string& name : c.bound)
      EXPECT_TRUE(names.count(name)) << c.javaClass << "." << name;
    for (const std::string& name : c.unbound)
      EXPECT_FALSE(names.count(name)) << c.javaClass << "." << name;
  }
  // The loop compares names alone, so one native is also checked here by its full signature and
  // export name.
  const jnitable::JavaClassNatives* tmvoc = tableOf("vandrile/legacy/eos/TMVOC");
  ASSERT_NE(tmvoc, nullptr);
  const jnitable::Native* getP = find(*tmvoc, "getP", std::string(kSet) + ")Ljava/lang/Object;");
  ASSERT_NE(getP, nullptr);
  EXPECT_STREQ(getP->jniName(), "Java_vandrile_legacy_eos_TMVOC_getP");
}

}  // namespace
