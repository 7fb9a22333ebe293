#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "EosTestSupport.h"
#include "params/ParamStore.h"

namespace {

using eostest::at;
using paramstore::Kind;

// Every value a test hands to a set or finds in one, freed at the end: the
// conversion replaces values without freeing them (sets never own values).
class ValuePool {
 public:
  ~ValuePool() {
    for (Value* value : values_) delete value;
  }
  Value* make(double x) {
    Value* value = new ValueConst(x);
    values_.insert(value);
    return value;
  }
  void collect(const AttributeSet& set) {
    set.buffer().forEach([&](const util_String&, Attribute* attribute) {
      auto* held = dynamic_cast<Attr<Value*>*>(attribute);
      if (held != nullptr && !held->owns()) values_.insert(held->value());
    });
  }

 private:
  std::unordered_set<Value*> values_;
};

void putValue(AttributeSet& set, const std::string& key, Value* value) {
  paramstore::set<Kind::Value>(&set, key.c_str(), value);
}

// A document's sets before the current form: the global set holds format 1
// under its old key, a material format 2, and each cell below the material
// converts the whole chain again.
TEST(LegacyKeysTest, ConvertingManyCellsConvertsTheRootOnceAndKeepsItsFormat) {
  ValuePool values;
  EOS1 module;
  AttributeSet root;
  // The variables the old keys replace; the defaults give the others.
  module.setLogicalVar(&root, 1, values.make(-1));
  module.setLogicalVar(&root, 3, values.make(-3));
  AttributeSet sourceSet;
  AttributeSet wellSet;
  paramstore::set<Kind::Int>(&root, "TOUGH_EOS1_VarFormat", 1);
  putValue(root, "TOUGH_EOS1_X1", values.make(2e5));
  putValue(root, "TOUGH_EOS1_X2", values.make(0.3));
  paramstore::set<Kind::Set>(&root, "TOUGH_EOS1_SOURCE0", &sourceSet);
  paramstore::set<Kind::Set>(&root, "TOUGH_EOS1_WELL3", &wellSet);
  AttributeSet material(&root);
  paramstore::set<Kind::Int>(&material, "TOUGH_EOS1_VarFormat", 2);
  putValue(material, "TOUGH_EOS1_X1", values.make(60.0));
  AttributeSet first(&material);
  putValue(first, "TOUGH_EOS1_X2", values.make(0.7));
  AttributeSet second(&material);
  AttributeSet third(&material);

  for (AttributeSet* cell : {&first, &second, &third}) {
    module.upgradeLegacyKeys(cell);
    EXPECT_EQ(module.getVarFormat(&root), 1);
  }
  // The root: converted once, its defaults where no old key gave a value.
  EXPECT_EQ(at(module.getLogicalVar(&root, 1)), 2e5);
  EXPECT_EQ(at(module.getLogicalVar(&root, 2)), 25.0);
  EXPECT_EQ(at(module.getLogicalVar(&root, 3)), 0.3);
  EXPECT_EQ(at(module.getLogicalVar(&root, 4)), 0.0);
  EXPECT_EQ(module.getCompBCAttr(&root, 0), &sourceSet);
  EXPECT_EQ(module.getCompWellAttr(&root, 3), &wellSet);
  for (const char* old : {"TOUGH_EOS1_VarFormat", "TOUGH_EOS1_X1", "TOUGH_EOS1_X2",
                          "TOUGH_EOS1_SOURCE0", "TOUGH_EOS1_WELL3"})
    EXPECT_FALSE(root.isDefined(old)) << old;
  // The material under its own format (X1 is the temperature in format 2).
  EXPECT_EQ(module.getVarFormat(&material), 2);
  EXPECT_EQ(at(module.getLogicalVar(&material, 2)), 60.0);
  EXPECT_EQ(material.buffer().size(), 2u);
  // The cell under the format it inherits.
  EXPECT_FALSE(module.isVarFormatDefined(&first));
  EXPECT_EQ(at(module.getLogicalVar(&first, 3)), 0.7);
  EXPECT_EQ(first.buffer().size(), 1u);
  EXPECT_EQ(second.buffer().size(), 0u);
  values.collect(root);
  values.collect(material);
  values.collect(first);

  // A root without an old format holds format 0.
  ValuePool more;
  AttributeSet plainRoot;
  AttributeSet cell(&plainRoot);
  module.upgradeLegacyKeys(&cell);
  module.upgradeLegacyKeys(&cell);
  EXPECT_EQ(module.getVarFormat(&plainRoot), 0);
  EXPECT_EQ(plainRoot.buffer().size(), 5u);
  more.collect(plainRoot);
}

struct KeysCase {
  const char* prefix;
  std::function<AbstractEOS*()> make;
  int variables;
  int sources;
  int wells;
};

TEST(LegacyKeysTest, EachModuleMovesItsOldKeys) {
  const KeysCase cases[] = {
      {"TOUGH_EOS1_", [] { return new EOS1(); }, 3, 6, 4},
      {"TOUGH_EOS2_", [] { return new EOS2(); }, 3, 6, 4},
      {"TOUGH_EOS3_", [] { return new EOS3(); }, 3, 6, 4},
      {"TOUGH_EOS3_", [] { return new EOS5(); }, 3, 6, 4},
      {"TOUGH_EOS7_", [] { return new EOS7(); }, 4, 7, 5},
      {"TOUGH_EOS7R_", [] { return new EOS7R(); }, 6, 9, 6},
      {"TOUGH_EOS9_", [] { return new EOS9(); }, 1, 5, 3},
  };
  for (const KeysCase& c : cases) {
    std::unique_ptr<AbstractEOS> module(c.make());
    SCOPED_TRACE(module->className());
    ValuePool values;
    AttributeSet targets;
    AttributeSet root;
    // Every logical variable given, so the defaults make none.
    for (int i = 1; i <= module->getNumLogicalVars(); ++i)
      module->setLogicalVar(&root, i, values.make(-i));
    const std::string prefix = c.prefix;
    paramstore::set<Kind::Int>(&root, (prefix + "VarFormat").c_str(), 1);
    for (int n = 1; n <= c.variables; ++n)
      putValue(root, prefix + "X" + std::to_string(n), values.make(100.0 + n));
    // One beyond the module's kinds stays where it is.
    for (int i = 0; i <= c.sources; ++i)
      paramstore::set<Kind::Set>(&root, (prefix + "SOURCE" + std::to_string(i)).c_str(), &targets);
    for (int i = 0; i <= c.wells; ++i)
      paramstore::set<Kind::Set>(&root, (prefix + "WELL" + std::to_string(i)).c_str(), &targets);

    module->upgradeLegacyKeys(&root);
    EXPECT_EQ(module->getVarFormat(&root), 1);
    for (int n = 1; n <= c.variables; ++n) {
      EXPECT_FALSE(root.isDefined((prefix + "X" + std::to_string(n)).c_str()));
      EXPECT_EQ(at(module->getLogicalVar(&root, module->stateVarIndex(&root, n))), 100.0 + n)
          << "X" << n;
    }
    for (int i = 0; i < c.sources; ++i) EXPECT_EQ(module->getCompBCAttr(&root, i), &targets);
    for (int i = 0; i < c.wells; ++i) EXPECT_EQ(module->getCompWellAttr(&root, i), &targets);
    EXPECT_FALSE(module->isCompBCDefined(&root, c.sources));
    EXPECT_FALSE(module->isCompWellDefined(&root, c.wells));
    EXPECT_TRUE(root.isDefined((prefix + "SOURCE" + std::to_string(c.sources)).c_str()));
    EXPECT_TRUE(root.isDefined((prefix + "WELL" + std::to_string(c.wells)).c_str()));
    EXPECT_FALSE(root.isDefined((prefix + "VarFormat").c_str()));
    values.collect(root);
  }

  // EOS4 keeps no old keys: its conversion gives defaults and nothing more.
  ValuePool values;
  EOS4 eos4;
  AttributeSet root;
  paramstore::set<Kind::Int>(&root, "TOUGH_EOS4_VarFormat", 1);
  eos4.upgradeLegacyKeys(&root);
  EXPECT_EQ(eos4.getVarFormat(&root), 0);
  EXPECT_TRUE(root.isDefined("TOUGH_EOS4_VarFormat"));
  EXPECT_EQ(at(eos4.getLogicalVar(&root, 5)), 101300.0);
  values.collect(root);
}

}  // namespace
