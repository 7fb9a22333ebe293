#include "modules/Hydrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "EosTestSupport.h"
#include "valuebase/PolyFunc.h"

namespace hydratetest {

using eostest::at;
using eostest::Sets;

struct ModeCase {
  int mode;
  int nk;
  int neq;
  int nph;
  int stateVars;
  const char* modeName;
  const char* component3;
};

TEST(HydrateTest, ModesAndTheirCounts) {
  const ModeCase cases[] = {
      {5, 2, 3, 4, 3, "HYDRATE-EQUILIBRIUM", "Inhibitor"},
      {6, 3, 4, 4, 4, "HYDRATE-KINETIC", "Hydrate"},
      {13, 3, 4, 4, 4, "HYDRATE-EQUILIBRIUM", "Inhibitor"},
      {14, 4, 5, 4, 5, "HYDRATE-KINETIC", "Hydrate"},
      {7, 0, 0, 0, 0, "HYDRATE-EQUILIBRIUM", "Hydrate"},
      {0, 0, 0, 0, 0, "HYDRATE-KINETIC", "Inhibitor"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    HYDRATE module;
    module.setMode(c.mode);
    EXPECT_EQ(module.getNK(), c.nk);
    EXPECT_EQ(module.getNumComponents(), c.nk);
    EXPECT_EQ(module.getNEQ(), c.neq);
    EXPECT_EQ(module.getNPH(), c.nph);
    EXPECT_EQ(module.getNumStateVars(), c.stateVars);
    EXPECT_EQ(module.getNumStateVarsForMode(c.mode), c.stateVars);
    EXPECT_STREQ(module.getModeName().c_str(), c.modeName);
    EXPECT_STREQ(module.getComponentName(3).c_str(), c.component3);
  }
  HYDRATE fresh;
  EXPECT_EQ(fresh.getMode(), 5);
  EXPECT_EQ(fresh.getNumLogicalVars(), 10);
  EXPECT_EQ(fresh.getNumComponentNames(), 4);
  EXPECT_EQ(fresh.getNumDiffuseComponents(), 4);
  EXPECT_EQ(fresh.getNumDiffusePhases(), 4);
  EXPECT_EQ(fresh.getNB(), 0);
  EXPECT_EQ(fresh.getAuxCount(), 3);
  EXPECT_STREQ(fresh.getComponentName(1).c_str(), "Water");
  EXPECT_STREQ(fresh.getComponentName(2).c_str(), "CH4");
  EXPECT_STREQ(fresh.getComponentName(4).c_str(), "Inhibitor");
  EXPECT_STREQ(fresh.getComponentName(5).c_str(), "");
  EXPECT_STREQ(fresh.getLogicalVarName(10).c_str(),
               "Mass Fraction of Inhibitor in the Aqueous Phase");
  EXPECT_STREQ(fresh.getLogicalVarName(11).c_str(), "");
  EXPECT_STREQ(fresh.getLogicalVarName(0).c_str(), "");
  fresh.createT2React();
  EXPECT_EQ(fresh.getT2React(), nullptr);
}

// The logical variables of the primary variables of every format, in the
// four modes of the module.
const std::vector<int> kEquilibrium[] = {
    {2, 5, 3}, {1, 4, 3}, {2, 6, 3}, {2, 9, 3}, {1, 6, 3}, {1, 9, 3},
    {7, 6, 3}, {2, 6, 7}, {1, 6, 3}, {7, 9, 3}, {7, 6, 9},
};
const std::vector<int> kKinetic[] = {
    {2, 5, 8, 3}, {1, 4, 8, 3}, {2, 6, 8, 3}, {2, 7, 8, 3}, {1, 6, 4, 3}, {1, 9, 8, 3},
    {2, 6, 7, 3}, {2, 6, 7, 3}, {1, 9, 6, 3}, {2, 7, 9, 3}, {2, 6, 7, 9},
};

std::vector<int> expectedIds(int mode, int format) {
  std::vector<int> ids = (mode & 1) != 0 ? kEquilibrium[format] : kKinetic[format];
  if ((mode & 8) != 0) ids.insert(ids.end() - 1, 10);
  return ids;
}

TEST(HydrateTest, StateVariableIdsOfEveryModeAndFormat) {
  for (int mode : {5, 6, 13, 14}) {
    for (int format = 0; format <= 10; ++format) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " format " + std::to_string(format));
      HYDRATE module;
      std::vector<int> ids(HYDRATE::kMaxStateVars, 99);
      module.getStateVarIdsForMode(ids.data(), mode, format);
      const std::vector<int> expected = expectedIds(mode, format);
      ASSERT_EQ(static_cast<int>(expected.size()), module.getNumStateVarsForMode(mode));
      EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + static_cast<long>(expected.size())),
                expected);
    }
  }
  // Cases the module's description names.
  HYDRATE module;
  int ids[HYDRATE::kMaxStateVars];
  module.getStateVarIdsForMode(ids, 14, 0);
  EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{2, 5, 8, 10, 3}));
  module.getStateVarIdsForMode(ids, 13, 7);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{2, 6, 10, 7}));
  // A format outside 0-10 gets only the inhibitor.
  module.getStateVarIdsForMode(ids, 13, 11);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{-1, -1, 10, -1}));
}

TEST(HydrateTest, SetStateStoresUnderTheSetsFormatAndReadsBack) {
  for (int mode : {5, 6, 13, 14}) {
    for (int format = 0; format <= 10; ++format) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " format " + std::to_string(format));
      Sets sets;
      AttributeSet* set = sets.make();
      HYDRATE module;
      module.setMode(mode);
      module.setVarFormat(set, format);
      const int n = module.getNumStateVars();
      std::vector<double> x;
      for (int i = 0; i < n; ++i) x.push_back(100.0 * (i + 1) + format);
      EXPECT_FALSE(module.setState(set, x.data(), n - 1));
      EXPECT_FALSE(module.isLogicalVarDefined(set, expectedIds(mode, format)[0]));
      ASSERT_TRUE(module.setState(set, x.data(), n));
      EXPECT_EQ(module.getVarFormat(set), format);
      for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(module.stateVarIndex(set, i), expectedIds(mode, format)[i - 1]);
        // Formats 6 and 7 of kinetic modes name one variable twice; the
        // later value wins for both.
        const std::vector<int> ids = expectedIds(mode, format);
        int last = i - 1;
        for (int k = 0; k < n; ++k)
          if (ids[k] == ids[i - 1]) last = k;
        EXPECT_EQ(at(module.getStateVar(set, i)), x[last]);
      }
      EXPECT_EQ(module.stateVarIndex(set, 0), -1);
      EXPECT_EQ(module.stateVarIndex(set, n + 1), -1);
    }
  }
}

TEST(HydrateTest, DefaultsKeepLogicalVariablesAndResetParameters) {
  Sets sets;
  AttributeSet* set = sets.make();
  HYDRATE module;
  module.setLogicalVar(set, 3, new ValueConst(40.0));
  module.setVarFormat(set, 4);
  module.setIntParam(set, HYDRATE::FEQOPTION, 2);
  module.setDiffOpt(2);
  module.initAllVars(set);
  EXPECT_EQ(at(module.getLogicalVar(set, 3)), 40.0);
  EXPECT_EQ(at(module.getLogicalVar(set, 1)), 101300.0);
  EXPECT_EQ(at(module.getLogicalVar(set, 10)), 0.0);
  EXPECT_EQ(module.getVarFormat(set), 0);
  EXPECT_EQ(module.getIntParam(set, HYDRATE::FEQOPTION), 0);
  EXPECT_EQ(module.getDiffOpt(), 0);
  EXPECT_STREQ(module.getStringParam(set, HYDRATE::NAMEG).c_str(), "CH4");
  EXPECT_EQ(module.getIntParam(set, HYDRATE::NCOM), 1);
  EXPECT_EQ(module.getDoubleParam(set, HYDRATE::DIFCOINH), 1.3e-9);
  EXPECT_EQ(module.getDoubleParam(set, HYDRATE::AREAFACTOR), 1.0);
  const std::pair<int, double> polynomials[] = {
      {HYDRATE::ATHC, 0.45}, {HYDRATE::BSPH, 2100.0}, {HYDRATE::DRHO, 920.0}};
  for (auto [n, coefficient] : polynomials) {
    PolyFunc* poly = module.getPolyFuncParam(set, n);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->getSize(), 1);
    EXPECT_EQ(poly->getCoeff(0), coefficient);
  }
}

TEST(HydrateTest, NumbersWithoutAParameterAreRefused) {
  Sets sets;
  AttributeSet* set = sets.make();
  HYDRATE module;
  for (int n : {1, 6, 8, 10, 19, -1, 25, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(module.setDoubleParam(set, n, 1.0), std::out_of_range);
    EXPECT_THROW(module.setIntParam(set, n, 1), std::out_of_range);
    EXPECT_THROW(module.setStringParam(set, n, util_String("x")), std::out_of_range);
    EXPECT_THROW(module.setPolyFuncParam(set, n, nullptr), std::out_of_range);
    EXPECT_THROW(module.getDoubleParam(set, n), std::out_of_range);
  }
  EXPECT_FALSE(set->isDefined(""));
  // Every number with a parameter has a key of its own.
  std::vector<std::string> keys;
  for (int n = 0; n <= 24; ++n) {
    if (n == 1 || n == 6 || n == 8 || n == 10 || n == 19) continue;
    keys.push_back(HYDRATE::paramKey(n));
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  EXPECT_EQ(keys.size(), 20u);
}

TEST(HydrateTest, UpgradingManyCellsGivesTheRootItsDefaultsOnce) {
  Sets sets;
  AttributeSet* root = sets.make();
  AttributeSet* first = sets.make(root);
  AttributeSet* second = sets.make(root);
  HYDRATE module;
  module.upgradeLegacyKeys(first);
  EXPECT_EQ(module.getIntParam(root, HYDRATE::NCOM), 1);
  sets.collect();
  module.setDoubleParam(root, HYDRATE::HYDRN, 5.75);
  module.setVarFormat(root, 3);
  module.upgradeLegacyKeys(second);
  EXPECT_EQ(module.getDoubleParam(root, HYDRATE::HYDRN), 5.75);
  EXPECT_EQ(module.getVarFormat(root), 3);
}

TEST(HydrateTest, DiffusionOption) {
  HYDRATE module;
  const std::pair<int, bool> cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
  for (auto [option, diffusion] : cases) {
    module.setDiffOpt(option);
    EXPECT_EQ(module.getDiffOpt(), option);
    EXPECT_EQ(module.getMolDiffusion(), diffusion);
  }
}

}  // namespace hydratetest
