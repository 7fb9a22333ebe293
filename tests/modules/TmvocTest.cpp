/*
 * Checks the TMVOC module, whose components can be chosen freely: a list of VOC ids and a
 * selection of NCGs numbered 4 to 11. Both determine NK, NEQ and the length of the vector setState
 * accepts, so the tests call initAllVars first, choose components next and import or count last.
 * The id list and the isothermal flag are asked of the module, while fractions, factors and
 * logical variables are read through an attribute set and its parents. The last test feeds
 * hand-made files to the reader to see which id lists it takes.
 */
#include "modules/Tmvoc.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "EosTestSupport.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "params/ParamStore.h"
#include "support/TempDir.h"

namespace tmvoctest {

using eostest::at;
using eostest::Sets;

// How many of a VOC's 35 keys (its id, name, mole fraction and the 32
// properties) the set itself holds.
int keysOfId(AttributeSet* set, int id) {
  // A key is the prefix, the name and the id run together, such as TOUGH_TMVOC_NAME1. The three
  // names here and the 32 properties make up the 35.
  std::vector<std::string> names = {"ACTIVE_ID", "NAME", "VOCFRAC"};
  for (const char* property : TMVOC::kProperties) names.push_back(property);
  int count = 0;
  for (const std::string& name : names)
    if (set->isDefined(("TOUGH_TMVOC_" + name + std::to_string(id)).c_str())) ++count;
  return count;
}

// An id is a VOC's lasting name and its place in the list is its order. After 0, 1, 2 and the
// removal of 1, the next addVOC takes the lowest free id, 1, but appends it, giving {0, 2, 1}.
// Data keyed by id 2 therefore need not be renamed.
TEST(TmvocTest, AddRemoveAddKeepsIdsStable) {
  Sets sets;
  AttributeSet* set = sets.make();
  TMVOC module;
  module.initAllVars(set);
  EXPECT_EQ(module.addVOC(set), 0);
  EXPECT_EQ(module.addVOC(set), 1);
  EXPECT_EQ(module.addVOC(set), 2);
  EXPECT_EQ(keysOfId(set, 1), 35);
  EXPECT_STREQ(module.getVOCName(set, 1).c_str(), "---");
  module.setDiffuseFactorVOC(set, 1, 2, 0.5);
  module.removeVOC(set, 1);
  EXPECT_EQ(keysOfId(set, 1), 0);
  // The diffusion factor is not among the 35 keys and outlives the removal. addVOC has to clear it
  // when it hands out id 1 again, or the new VOC would start with 0.5.
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 1, 2), 0.5);
  EXPECT_EQ(module.getNumVOCs(), 2);
  EXPECT_EQ(module.addVOC(set), 1);
  EXPECT_EQ(module.activeIds(), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 1, 2), 0.0);
  // VOC component numbers follow the NCGs, which end at 11, and count places in the list, not ids.
  // Id 1 is in place 2, so 12 + 2 = 14; id 2 is in place 1, so 13. An id not in use gives -1.
  EXPECT_EQ(module.getVOCCompNum(1), 14);
  EXPECT_EQ(module.getVOCCompNum(2), 13);
  EXPECT_EQ(module.getVOCCompNum(7), -1);
  // The other direction, from place to id: place 2 holds id 1. A place outside the list throws,
  // unlike the -1 for an unknown id.
  EXPECT_EQ(module.getActiveID(set, 2), 1);
  EXPECT_THROW(module.getActiveID(set, 3), std::out_of_range);
  EXPECT_THROW(module.getActiveID(set, -1), std::out_of_range);

  // Removing an id not in use changes neither the list nor the count.
  module.removeVOC(set, 5);
  EXPECT_EQ(module.getNumVOCs(), 3);
  EXPECT_EQ(module.getNumActiveVOC(), 3);
  EXPECT_EQ(module.activeIds(), (std::vector<int32_t>{0, 2, 1}));
  // Three VOCs, one NCG that initAllVars switched on, and two more for pressure and temperature.
  EXPECT_EQ(module.getNumStateVars(), 3 + 1 + 2);
}

TEST(TmvocTest, CountsFollowTheSelection) {
  struct Case {
    std::vector<int> ncgs;
    int vocs;
    bool isothermal;
    int nk;
    int neq;
    int stateVars;
  };
  // NK is NCGs plus VOCs plus 1, but at least 2: with none selected it is still 2. NEQ is one more
  // than NK unless isothermal. The state variables are NCGs plus VOCs plus 2, without that lower
  // bound: {4, 7} with two VOCs gives NK 5, NEQ 6 and 6 variables.
  const Case cases[] = {
      {{4}, 0, false, 2, 3, 3},    {{}, 0, false, 2, 3, 2},
      {{}, 0, true, 2, 2, 2},      {{4, 7}, 2, false, 5, 6, 6},
      {{5, 11}, 1, true, 4, 4, 5}, {{4, 5, 6, 7, 8, 9, 10, 11}, 3, false, 12, 13, 13},
  };
  for (const Case& c : cases) {
    Sets sets;
    AttributeSet* set = sets.make();
    TMVOC module;
    module.initAllVars(set);
    // initAllVars switches NCG 4 on, so it is switched off here to let the case's own list decide.
    module.setNCGActive(set, 4, false);
    for (int n : c.ncgs) module.setNCGActive(set, n, true);
    // 12 and 3 lie just outside the NCG numbers 4 to 11. Switching them on must have no effect, or
    // getNumNCGs would be too high.
    module.setNCGActive(set, 12, true);
    module.setNCGActive(set, 3, true);
    for (int k = 0; k < c.vocs; ++k) module.addVOC(set);
    module.setIsothermal(c.isothermal);
    EXPECT_EQ(module.getNumNCGs(), static_cast<int>(c.ncgs.size()));
    EXPECT_EQ(module.getNK(), c.nk);
    EXPECT_EQ(module.getNEQ(), c.neq);
    EXPECT_EQ(module.getNumStateVars(), c.stateVars);
    EXPECT_FALSE(module.getNCGActive(set, 12));
  }
}

// One import in a format: which keys take which element of the vector.
struct LayoutCase {
  int format;
  // Key without its prefix, and the element of x, counted from 0, that it receives.
  std::vector<std::pair<const char*, int>> taken;
  std::vector<const char*> untouched;
};

TEST(TmvocTest, SetStateLaysTheVectorOutByTheFormat) {
  // With VOCs 0 and 2 and NCGs 4 and 7 active, the plain order is P, both VOC fractions, both NCG
  // fractions, T. Other formats give a saturation the place of a fraction: format 3 puts SW in
  // element 4 instead of NCGFRAC7, and format 6 also puts SG in element 1 instead of VOCFRAC0. The
  // unknown format 9 takes P and T alone.
  const LayoutCase cases[] = {
      {0,
       {{"P", 0}, {"VOCFRAC0", 1}, {"VOCFRAC2", 2}, {"NCGFRAC4", 3}, {"NCGFRAC7", 4}, {"T", 5}},
       {"SG", "SW", "SN"}},
      {6,
       {{"P", 0}, {"SG", 1}, {"VOCFRAC2", 2}, {"NCGFRAC4", 3}, {"SW", 4}, {"T", 5}},
       {"VOCFRAC0", "NCGFRAC7", "SN"}},
      {3,
       {{"P", 0}, {"VOCFRAC0", 1}, {"VOCFRAC2", 2}, {"NCGFRAC4", 3}, {"SW", 4}, {"T", 5}},
       {"NCGFRAC7", "SG", "SN"}},
      {4, {{"NCGFRAC4", 3}, {"SN", 4}, {"T", 5}}, {"NCGFRAC7", "SW"}},
      {9, {{"P", 0}, {"T", 5}}, {"VOCFRAC0", "NCGFRAC4", "SW"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.format);
    Sets sets;
    AttributeSet* set = sets.make();
    TMVOC module;
    module.initAllVars(set);
    module.addVOC(set);
    module.addVOC(set);
    module.addVOC(set);
    // Leaves ids 0 and 2, so that element 2 must go to VOCFRAC2: the key is built from the id, not
    // from the place in the list.
    module.removeVOC(set, 1);
    module.setNCGActive(set, 7, true);
    module.setVarFormat(set, c.format);
    // No element of x is -1, so a fraction that still reads -1 was not written.
    for (const char* key : {"VOCFRAC0", "VOCFRAC2", "NCGFRAC4", "NCGFRAC7"})
      paramstore::set<paramstore::Kind::Double>(set, (std::string("TOUGH_TMVOC_") + key).c_str(),
                                                -1.0);
    sets.collect();
    const double x[] = {1.0e5, 0.1, 0.2, 0.3, 0.4, 30.0};
    // Two VOCs, two NCGs, P and T need six values. Five are refused, and the pressure keeps its
    // default.
    EXPECT_FALSE(module.setState(set, x, 5));
    EXPECT_EQ(at(module.getP(set)), 101300.0);
    ASSERT_TRUE(module.setState(set, x, 6));
    for (auto [key, index] : c.taken) {
      const std::string name = std::string("TOUGH_TMVOC_") + key;
      const Attribute* held = set->getAttribute(name.c_str());
      ASSERT_NE(held, nullptr) << key;
      // Pressure, temperature and saturations are held as Value pointers, fractions as plain
      // doubles, so the attribute's type selects how to read it.
      if (auto* value = dynamic_cast<const Attr<Value*>*>(held))
        EXPECT_EQ(at(value->value()), x[index]) << key;
      else
        EXPECT_EQ(paramstore::get<paramstore::Kind::Double>(set, name.c_str()), x[index]) << key;
    }
    for (const char* key : c.untouched) {
      const std::string name = std::string("TOUGH_TMVOC_") + key;
      // An untouched saturation still has the 0.0 it got from initAllVars, an untouched fraction
      // the -1 planted above.
      if (auto* value = dynamic_cast<const Attr<Value*>*>(set->getAttribute(name.c_str())))
        EXPECT_EQ(at(value->value()), 0.0) << key;
      else
        EXPECT_EQ(paramstore::get<paramstore::Kind::Double>(set, name.c_str()), -1.0) << key;
    }
  }
}

TEST(TmvocTest, DiffusionFactorsOfNcgsVocsAndComponentsHaveKeysOfTheirOwn) {
  Sets sets;
  AttributeSet* set = sets.make();
  TMVOC module;
  module.initAllVars(set);
  module.addVOC(set);
  module.addVOC(set);
  // ETHYLENE (NCG 10) and VOC 1 once shared "DIFFU0100"; VOC 0 and
  // component 0 shared "DIFFU00".
  module.setDiffuseFactorNCG(set, 10, 0, 1.5);
  module.setDiffuseFactorVOC(set, 1, 0, 2.5);
  module.setDiffuseFactorVOC(set, 0, 0, 3.5);
  module.setDiffuseFactorSTD(set, 0, 0, 4.5);
  EXPECT_EQ(module.getDiffuseFactorNCG(set, 10, 0), 1.5);
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 1, 0), 2.5);
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 0, 0), 3.5);
  EXPECT_EQ(module.getDiffuseFactorSTD(set, 0, 0), 4.5);
  // Ids and numbers of any int compose whole keys.
  module.setDiffuseFactorVOC(set, INT_MAX, 2, 5.5);
  module.setDiffuseFactorNCG(set, INT_MIN, 2, 6.5);
  EXPECT_EQ(module.getDiffuseFactorVOC(set, INT_MAX, 2), 5.5);
  EXPECT_EQ(module.getDiffuseFactorNCG(set, INT_MIN, 2), 6.5);
  // The NCG factor stored under INT_MIN must not answer for the VOC of the same number.
  EXPECT_EQ(module.getDiffuseFactorVOC(set, INT_MIN, 2), 0.0);
}

TEST(TmvocTest, DiffusionFactorsOfAnEarlierBuildStillRead) {
  Sets sets;
  AttributeSet* root = sets.make();
  AttributeSet* set = sets.make(root);
  // The old key is the second index followed by the id times 100 for a VOC, or the number times 10
  // for an NCG. NCG 5 with index 1 gives 1 and 50, so DIFFU150; VOC 2 with index 0 gives 0 and
  // 200, so DIFFU0200. They sit in the parent to show that the fallback also searches the chain.
  const std::pair<const char*, double> old[] = {{"TOUGH_TMVOC_DIFFU150", 0.15},
                                                {"TOUGH_TMVOC_DIFFU0200", 0.02},
                                                {"TOUGH_TMVOC_DIFFU20", 0.2}};
  for (auto [key, value] : old) paramstore::set<paramstore::Kind::Double>(root, key, value);
  TMVOC module;
  EXPECT_EQ(module.getDiffuseFactorNCG(set, 5, 1), 0.15);
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 2, 0), 0.02);
  EXPECT_EQ(module.getDiffuseFactorVOC(set, 0, 2), 0.2);
  // A factor of the current form wins, wherever in the chain it is.
  module.setDiffuseFactorNCG(root, 5, 1, 0.75);
  EXPECT_EQ(module.getDiffuseFactorNCG(set, 5, 1), 0.75);
}

TEST(TmvocTest, DefaultsForANewMaterialKeepTheDocumentsComponents) {
  Sets sets;
  AttributeSet* globals = sets.make();
  TMVOC module;
  module.initAllVars(globals);
  EXPECT_TRUE(module.getNCGActive(globals, 4));
  EXPECT_EQ(module.getNK(), 2);
  EXPECT_EQ(module.getNEQ(), 3);
  module.addVOC(globals);
  module.addVOC(globals);
  module.setNCGActive(globals, 4, false);
  module.setNCGActive(globals, 6, true);
  module.setIsothermal(true);
  AttributeSet* material = sets.make(globals);
  // Giving a second set its defaults must not reset the shared choices: VOCs 0 and 1, NCG 6 in
  // place of 4, and the isothermal flag. The material still gets a pressure and other defaults.
  module.initAllVars(material);
  EXPECT_EQ(module.activeIds(), (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(module.getNCGActive(material, 4));
  EXPECT_TRUE(module.getNCGActive(material, 6));
  EXPECT_TRUE(module.getIsothermal());
  EXPECT_EQ(at(module.getP(material)), 101300.0);
  EXPECT_EQ(module.getIE(material, 2), 0);
  EXPECT_TRUE(module.isDefinedAMRES(material));
  EXPECT_EQ(module.getNCGMolFrac(material, 11), 0.0);
}

TEST(TmvocTest, ReplacingALogicalVariableLeavesOtherHoldersTheirValue) {
  Sets sets;
  AttributeSet* parent = sets.make();
  AttributeSet* first = sets.make(parent);
  AttributeSet* second = sets.make(parent);
  TMVOC module;
  Value* shared = new ValueConst(2.0e5);
  // Two sets of the same contents share one buffer, and so one value.
  module.setP(first, shared);
  module.setP(second, shared);
  module.setSn(parent, new ValueConst(0.1));
  // Collected before the setters below put other Values under the same keys, after which the first
  // set no longer leads to the old ones.
  sets.collect();
  module.setP(first, new ValueConst(3.0e5));
  // SN was held only by the parent. Setting it on the child adds an entry there and must leave the
  // parent's 0.1 alone.
  module.setSn(first, new ValueConst(0.2));
  EXPECT_EQ(at(module.getP(second)), 2.0e5);
  EXPECT_EQ(at(module.getP(first)), 3.0e5);
  EXPECT_EQ(at(module.getSn(parent)), 0.1);
  module.removeP(second);
  EXPECT_FALSE(module.isDefinedP(second));
  // removeP drops the set's entry but does not delete the Value, which other sets may still point
  // to.
  EXPECT_EQ(at(shared), 2.0e5);
  // Index 5 is SN, which has no named test; other indices hold nothing.
  EXPECT_TRUE(module.isLogicalVarDefined(first, 5));
  EXPECT_FALSE(module.isLogicalVarDefined(first, 6));
  // What comes back for an index without a variable is the caller's to release, and it reads as
  // 0.0.
  std::unique_ptr<Value> none(module.getLogicalVar(first, 6));
  EXPECT_EQ(at(none.get()), 0.0);
}

// A stored module as the bytes a body reader sees: a file written from a
// module whose body is replaced by these ints.
class ForgedTmvoc final : public db_Persistent {
 public:
  explicit ForgedTmvoc(std::vector<int32_t> body) : body_(std::move(body)) {}
  // Writes the file under TMVOC's own class key, so the reader builds a TMVOC and hands it these
  // ints.
  const char* className() const override { return TMVOC::kClassKey; }
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    for (int32_t value : body_) stream.writeInt(value);
  }
  void afterRead(int) override {}

 private:
  std::vector<int32_t> body_;
};

TEST(TmvocTest, StoredBodiesReadBackOrAreRefused) {
  // Registration comes first because readObjectFile has to find a class by the key in the file.
  eostest::registerAll();
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<int32_t> body;
    bool refused;
    std::vector<int32_t> ids;
  };
  // The first int is the version, the fourth the VOC count, the sixth the list length, and the ids
  // follow. Count and length must agree: 5 or 1 against a list of 2 is refused. So is a negative
  // pair, and a length of 1000000 when one id follows. Version 999 ends after its number and gives
  // an empty list, and 1001 is read like 1000.
  const Case cases[] = {
      {"consistent", {1000, 1, 0x41, 2, 1, 2, 3, 0}, false, {3, 0}},
      {"later version", {1001, 0, 1, 0, 0, 0}, false, {}},
      {"older version", {999}, false, {}},
      {"count beyond the list", {1000, 0, 1, 5, 0, 2, 0, 1}, true, {}},
      {"count below the list", {1000, 0, 1, 1, 0, 2, 0, 1}, true, {}},
      {"negative count", {1000, 0, 1, -3, 0, -3}, true, {}},
      {"list beyond the file", {1000, 0, 1, 1000000, 0, 1000000, 1}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
      const std::string path =
          dir.file(std::string("forged") + (form == db_FileForm::Binary ? ".bin" : ".txt"));
      ForgedTmvoc forged(c.body);
      writeObjectFile(path.c_str(), &forged, form);
      if (c.refused) {
        // The delete frees the object should the read succeed after all, so a failing check does
        // not leak it.
        EXPECT_THROW(delete readObjectFile(path.c_str(), form), db_FileError);
        continue;
      }
      std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
      auto* module = dynamic_cast<TMVOC*>(read.get());
      ASSERT_NE(module, nullptr);
      EXPECT_EQ(module->activeIds(), c.ids);
      EXPECT_EQ(module->getNumVOCs(), static_cast<int>(c.ids.size()));
    }
  }
}

}  // namespace tmvoctest
