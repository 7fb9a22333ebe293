#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "EosTestSupport.h"
#include "modules/AbstractEOS.h"
#include "objdb/Holds.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "params/ToughConstants.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using eostest::at;
using eostest::Sets;

// A body written item by item under a module's class key, for the forms of
// older versions.
class ForgedBody : public db_Persistent {
 public:
  using Item = std::variant<int32_t, double>;
  ForgedBody(const char* key, std::vector<Item> items) : key_(key), items_(std::move(items)) {}
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    for (const Item& item : items_) {
      if (const auto* i = std::get_if<int32_t>(&item))
        stream.writeInt(*i);
      else
        stream.writeDouble(std::get<double>(item));
    }
  }
  const char* className() const override { return key_; }

 private:
  const char* key_;
  std::vector<Item> items_;
};

template <class T>
std::unique_ptr<T> storeAndRead(db_Persistent& object, db_FileForm form) {
  eostest::registerAll();
  TempDir dir;
  const std::string path = dir.file("module.obj");
  writeObjectFile(path.c_str(), &object, form);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
  auto* typed = dynamic_cast<T*>(read.get());
  EXPECT_NE(typed, nullptr) << object.className();
  if (typed != nullptr) read.release();
  return std::unique_ptr<T>(typed);
}

struct ModuleCase {
  const char* key;
  std::function<AbstractEOS*()> make;
  int rows;
  int columns;
  int mode;
};

const ModuleCase kModules[] = {
    {"class EOS1", [] { return new EOS1(); }, 2, 2, 0},
    {"class EOS2", [] { return new EOS2(); }, 2, 2, 0},
    {"class EOS3", [] { return new EOS3(); }, 2, 2, 1},
    {"class EOS4", [] { return new EOS4(); }, 2, 2, 0},
    {"class EOS5", [] { return new EOS5(); }, 2, 2, 1},
    {"class EOS7", [] { return new EOS7(); }, 3, 2, 0},
    {"class EOS7R", [] { return new EOS7R(); }, 5, 2, 0},
    {"class EOS9", [] { return new EOS9(); }, 1, 1, 0},
};

TEST(ModuleBaseTest, EveryModuleStartsEmptyAndStoresModeTableAndModelInBothForms) {
  for (const ModuleCase& c : kModules) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<AbstractEOS> module(c.make());
    EXPECT_STREQ(module->className(), c.key);
    EXPECT_EQ(module->getMode(), c.mode);
    ASSERT_EQ(module->getNumDiffuseComponents(), c.rows);
    ASSERT_EQ(module->getNumDiffusePhases(), c.columns);
    EXPECT_EQ(module->getT2React(), nullptr);
    EXPECT_EQ(module->getNumComponents(), module->getNK());
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.columns; ++k) EXPECT_EQ(module->getDiffuseFactor(r, k), 0.0);
    EXPECT_THROW(module->getDiffuseFactor(c.rows, 0), std::out_of_range);
    EXPECT_THROW(module->setDiffuseFactor(0, -1, 1.0), std::out_of_range);

    // A mode the module knows, other than the one it starts in.
    const int stored = c.mode ^ 1;
    module->setMode(stored);
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.columns; ++k) module->setDiffuseFactor(r, k, 1.5 + r * 10 + k);
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
      for (bool withModel : {false, true}) {
        if (withModel) module->setT2React(new T2React());
        std::unique_ptr<AbstractEOS> back;
        LogCapture capture;
        back = storeAndRead<AbstractEOS>(*module, form);
        const std::string printed = capture.messages();
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->className(), c.key);
        EXPECT_EQ(back->getMode(), stored);
        for (int r = 0; r < c.rows; ++r)
          for (int k = 0; k < c.columns; ++k)
            EXPECT_EQ(back->getDiffuseFactor(r, k), 1.5 + r * 10 + k);
        EXPECT_EQ(back->getT2React() != nullptr, withModel);
        EXPECT_EQ(printed, withModel ? "loading TOUGHREACT model version 1004\n" : "");
        if (withModel) {
          delete module->getT2React();
          module->setT2React(nullptr);
        }
      }
    }
  }
}

TEST(ModuleBaseTest, OlderBodiesReadTheirOwnFields) {
  using Items = std::vector<ForgedBody::Item>;
  struct Case {
    const char* key;
    Items items;
    int mode;
    double firstFactor;
  };
  // A base body of another version holds version, mode and table only.
  const Case cases[] = {
      {"class EOS1", {1002, 1001, 2, 7.0, 0.0, 0.0, 0.0}, 2, 7.0},
      {"class EOS1", {1001, 3, 4.0, 0.0, 0.0, 0.0}, 3, 4.0},
      {"class EOS1", {2}, 2, 0.0},
      {"class EOS2", {1}, 1, 0.0},
      {"class EOS3", {1, 1}, 3, 0.0},
      {"class EOS3", {1, 0}, 1, 0.0},
      {"class EOS5", {1001, 0, 1, 9.0, 0.0, 0.0, 0.0}, 2, 9.0},
      {"class EOS4", {7}, 0, 0.0},
      {"class EOS7", {2, 1}, 6, 0.0},
      {"class EOS7", {1002, 1, 1, 2, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 5, 5.0},
      {"class EOS7R", {1001, 3, 1, 6.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 7, 6.0},
      {"class EOS7R", {2, 0}, 2, 0.0},
      {"class EOS9", {1000}, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(std::get<int32_t>(c.items[0])));
    ForgedBody body(c.key, c.items);
    std::unique_ptr<AbstractEOS> back = storeAndRead<AbstractEOS>(body, db_FileForm::Text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getMode(), c.mode);
    EXPECT_EQ(back->getDiffuseFactor(0, 0), c.firstFactor);
    EXPECT_EQ(back->getT2React(), nullptr);
  }
  // The brine option of an EOS7 body of 1002 comes before the table.
  ForgedBody eos7(EOS7::kClassKey, {1002, 0, 0, 2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  auto back = storeAndRead<EOS7>(eos7, db_FileForm::Binary);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getBrineProps(), 2);
}

// A module whose counts depend on its mode answers -1 for them in a mode it
// does not know: a body of any version that gives one fails the read. EOS9,
// whose counts are the same in every mode, keeps any.
TEST(ModuleBaseTest, AModeTheModuleDoesNotKnowFailsTheRead) {
  using Items = std::vector<ForgedBody::Item>;
  struct Case {
    const char* key;
    Items items;
  };
  const Case cases[] = {
      {"class EOS1", {1002, 1002, 4, 0.0, 0.0, 0.0, 0.0, 0}},
      {"class EOS1", {1001, -1, 0.0, 0.0, 0.0, 0.0}},
      {"class EOS1", {7}},
      {"class EOS2", {2}},
      {"class EOS3", {2, 1}},
      {"class EOS5", {1002, 1002, INT_MIN, 0.0, 0.0, 0.0, 0.0, 0}},
      {"class EOS4", {1001, 1002, 4, 0.0, 0.0, 0.0, 0.0, 0}},
      {"class EOS7", {5, 1}},
      {"class EOS7", {1003, 0, 1002, 8, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0}},
      {"class EOS7R", {1001, 4, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      // The diffusion flag raises the largest mode past the int range.
      {"class EOS3", {INT_MAX, 1}},
      {"class EOS7", {1001, INT_MAX - 1, 1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
  };
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + " " + std::to_string(std::get<int32_t>(c.items[0])));
      ForgedBody body(c.key, c.items);
      try {
        std::unique_ptr<AbstractEOS> back = storeAndRead<AbstractEOS>(body, form);
        ADD_FAILURE() << "read in mode " << (back ? back->getMode() : 0);
      } catch (const db_FileError& error) {
        EXPECT_NE(std::string(error.what()).find(std::string(c.key) + " with the unknown mode"),
                  std::string::npos)
            << error.what();
      }
    }
    EOS9 eos9;
    eos9.setMode(12);
    std::unique_ptr<AbstractEOS> back = storeAndRead<AbstractEOS>(eos9, form);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getMode(), 12);
    EXPECT_EQ(back->getNK(), 1);
  }
}

TEST(ModuleBaseTest, OwnEntriesShadowTheParentsAndRemovingOneShowsThemAgain) {
  Sets sets;
  EOS1 module;
  AttributeSet* parent = sets.make();
  AttributeSet* child = sets.make(parent);
  module.setLogicalVar(parent, 2, new ValueConst(30.0));
  EXPECT_FALSE(module.isLogicalVarDefined(child, 2));
  EXPECT_EQ(at(module.getLogicalVar(child, 2)), 30.0);
  module.setLogicalVar(child, 2, new ValueConst(40.0));
  EXPECT_TRUE(module.isLogicalVarDefined(child, 2));
  EXPECT_EQ(at(module.getLogicalVar(child, 2)), 40.0);
  Value* own = module.getLogicalVar(child, 2);
  module.removeLogicalVar(child, 2);
  delete own;
  EXPECT_EQ(at(module.getLogicalVar(child, 2)), 30.0);
  EXPECT_EQ(module.getLogicalVar(child, 3), nullptr);

  module.setVarFormat(child, 1);
  module.setVarFormat(child, 2);
  EXPECT_EQ(module.getVarFormat(child), 2);
  EXPECT_EQ(child->buffer().size(), 1u);
  module.removeVarFormat(child);
  EXPECT_FALSE(module.isVarFormatDefined(child));
  EXPECT_EQ(module.getVarFormat(child), 0);

  // Sources and wells are kept apart under their own keys.
  AttributeSet* source = sets.make();
  AttributeSet* well = sets.make();
  module.setCompWellAttr(child, 1, well);
  EXPECT_EQ(module.getCompWellAttr(child, 1), well);
  EXPECT_EQ(module.getCompBCAttr(child, 1), nullptr);
  module.setCompBCAttr(parent, 1, source);
  EXPECT_FALSE(module.isCompBCDefined(child, 1));
  EXPECT_EQ(module.getCompBCAttr(child, 1), source);
  module.removeCompWell(child, 1);
  EXPECT_FALSE(module.isCompWellDefined(child, 1));
}

TEST(ModuleBaseTest, KeysOfEveryIntIndexFitTheirBuffer) {
  Sets sets;
  EOS7R module;
  AttributeSet* set = sets.make();
  AttributeSet* attrs = sets.make();
  for (int index : {INT_MIN, -1, 0, INT_MAX}) {
    SCOPED_TRACE(index);
    module.setLogicalVar(set, index, nullptr);
    EXPECT_TRUE(module.isLogicalVarDefined(set, index));
    module.setCompBCAttr(set, index, attrs);
    module.setCompWellAttr(set, index, attrs);
    EXPECT_EQ(module.getCompBCAttr(set, index), attrs);
    EXPECT_EQ(module.getCompWellAttr(set, index), attrs);
  }
  EXPECT_TRUE(set->isDefined("EOS_VAR_-2147483648"));
  EXPECT_TRUE(set->isDefined("EOS_WELL_2147483647"));
}

TEST(ModuleBaseTest, OnlyTheWaterModulesWithChemistryAttachAModel) {
  for (const ModuleCase& c : kModules) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<AbstractEOS> module(c.make());
    module->createT2React();
    const bool attaches = std::string(c.key) != "class EOS7" && std::string(c.key) != "class EOS7R";
    EXPECT_EQ(module->getT2React() != nullptr, attaches);
  }
}

TEST(ModuleBaseTest, AModelAttachedToASecondModuleMovesThere) {
  auto first = std::make_unique<EOS1>();
  auto second = std::make_unique<EOS9>();
  first->createT2React();
  T2React* model = first->getT2React();
  second->setT2React(model);
  EXPECT_EQ(first->getT2React(), nullptr);
  EXPECT_EQ(second->getT2React(), model);
  // A new model does not free the one it replaces: the caller keeps it.
  first->setT2React(model);
  second->createT2React();
  EXPECT_EQ(first->getT2React(), model);
  EXPECT_NE(second->getT2React(), model);
  first.reset();
  second.reset();
}

}  // namespace

namespace ownedvalues {

// What a module makes for a set (the values of setState, the defaults of
// initAllVars, HYDRATE's polynomials) is the set's own: the next call that
// replaces it frees it, and the set frees the last ones, so calls repeated
// without end keep only what the set holds now.
TEST(ModuleOwnedValuesTest, WhatAModuleMakesForASetGoesWhenReplacedOrWithTheSet) {
  eostest::registerAll();
  struct Case {
    const char* name;
    std::unique_ptr<IEOS> module;
    std::vector<double> state;
  };
  std::vector<Case> cases;
  cases.push_back({"water", std::make_unique<EOS1>(), {1.0e5, 20.0}});
  cases.push_back({"HYDRATE", std::make_unique<HYDRATE>(), {}});
  cases.push_back({"TMVOC", std::make_unique<TMVOC>(), {}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = std::make_unique<AttributeSet>();
    c.module->initAllVars(set.get());
    if (c.state.empty()) c.state.assign(static_cast<size_t>(c.module->getNumStateVars()), 0.5);
    const int n = static_cast<int>(c.state.size());
    const int vars = c.module->getNumLogicalVars();
    // Each call replaces some variables with values made for the set: every
    // value replaced (its token differs from the new one's) is freed.
    for (int call = 0; call < 2; ++call) {
      std::vector<objdb::Held<Value>> before;
      for (int i = 1; i <= vars; ++i) before.emplace_back(c.module->getLogicalVar(set.get(), i));
      ASSERT_TRUE(c.module->setState(set.get(), c.state.data(), n));
      int replaced = 0;
      for (int i = 1; i <= vars; ++i) {
        const objdb::Held<Value>& old = before[static_cast<size_t>(i - 1)];
        objdb::Held<Value> now(c.module->getLogicalVar(set.get(), i));
        if (old.token() == nullptr || now.token() == old.token()) continue;
        ++replaced;
        EXPECT_TRUE(old.cut()) << "variable " << i << ", call " << call;
      }
      EXPECT_GT(replaced, 0);
    }
    objdb::Held<Value> last(c.module->getLogicalVar(set.get(), 1));
    ASSERT_NE(last.get(), nullptr);
    set.reset();
    EXPECT_TRUE(last.cut()) << "the set freed its own";
  }
}

TEST(ModuleOwnedValuesTest, HydratesPolynomialsGoWhenInitAllVarsReplacesThem) {
  eostest::registerAll();
  HYDRATE module;
  auto set = std::make_unique<AttributeSet>();
  module.initAllVars(set.get());
  objdb::Held<PolyFunc> first(module.getPolyFuncParam(set.get(), HYDRATE::ATHC));
  ASSERT_NE(first.get(), nullptr);
  module.initAllVars(set.get());
  EXPECT_TRUE(first.cut());
  objdb::Held<PolyFunc> last(module.getPolyFuncParam(set.get(), HYDRATE::ATHC));
  set.reset();
  EXPECT_TRUE(last.cut());
}

TEST(ModuleOwnedValuesTest, AValueGivenToATmvocSetIsTheSetsOwnAndAHeldOneIsNot) {
  eostest::registerAll();
  TMVOC module;
  auto set = std::make_unique<AttributeSet>();
  auto* given = new ValueConst(2.0);
  objdb::Held<Value> watch(given);
  module.giveLogicalVar(set.get(), 1, std::unique_ptr<Value>(given));
  module.setLogicalVar(set.get(), 1, given);  // the same value again: still the set's own
  EXPECT_FALSE(watch.cut());
  EXPECT_EQ(module.getLogicalVar(set.get(), 1), given);
  ValueConst held(3.0);
  module.setLogicalVar(set.get(), 2, &held);
  set.reset();
  EXPECT_TRUE(watch.cut());
  EXPECT_EQ(eostest::at(&held), 3.0) << "a held value stays its owner's";
}

}  // namespace ownedvalues
