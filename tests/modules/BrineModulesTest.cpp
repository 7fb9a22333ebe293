// The brine modules EWASG, ECO2 and ECO2N: counts by mode, the import of
// primary variables and what getStateVar gives back, the parameters that
// initAllVars resets, a stored ECO2's modes and its conversion into an
// ECO2N, and the stored forms against files an earlier build wrote
// (tests/modules/fixtures). The disabled test rewrites those files; run it
// only to add a module or a form, never to make a changed writer pass:
//   test_modules --gtest_also_run_disabled_tests --gtest_filter='*WriteBrineFixtures'

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "EosTestSupport.h"
#include "modules/BrineModules.h"
#include "objdb/ObjectFileIO.h"
#include "react/T2React.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace brinemodulestest {

using eostest::at;
using eostest::Sets;

TEST(BrineModulesTest, CountsFollowTheMode) {
  // A count of -1 stands for a mode the module does not know. ECO2N has its own columns because it
  // numbers its modes differently: mode 2 gives EWASG and ECO2 2 equations and NB = 6, but ECO2N 3
  // equations and NB = 8.
  struct Case {
    int mode;
    int nk, neq, nb;  // EWASG and ECO2 (NPH = NK)
    int nNeq, nNb;    // ECO2N (NK = NPH = 3)
  };
  const Case cases[] = {
      {0, 3, 3, 6, 3, 6},      {1, 3, 4, 6, 4, 6},       {2, 2, 2, 6, 3, 8},   {3, 2, 3, 6, 4, 8},
      {4, 3, 3, 8, -1, -1},    {5, 3, 4, 8, -1, -1},     {6, 2, 2, 8, -1, -1}, {7, 2, 3, 8, -1, -1},
      {8, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EWASG ewasg;
    ECO2 eco2;
    ECO2N eco2n;
    for (WaterEOS* m : {static_cast<WaterEOS*>(&ewasg), static_cast<WaterEOS*>(&eco2)}) {
      m->setMode(c.mode);
      EXPECT_EQ(m->getNK(), c.nk);
      EXPECT_EQ(m->getNPH(), c.nk);
      EXPECT_EQ(m->getNEQ(), c.neq);
      EXPECT_EQ(m->getNB(), c.nb);
      // Molecular diffusion goes with NB = 8, so it is on in modes 4 to 7 of EWASG and ECO2 and in
      // modes 2 and 3 of ECO2N.
      EXPECT_EQ(m->getMolDiffusion(), c.nb == 8);
      EXPECT_EQ(m->getNumStateVars(), 4);
    }
    eco2n.setMode(c.mode);
    // NK and NPH of ECO2N stay 3 even in a mode it does not know; only NEQ and NB turn to -1.
    EXPECT_EQ(eco2n.getNK(), 3);
    EXPECT_EQ(eco2n.getNPH(), 3);
    EXPECT_EQ(eco2n.getNEQ(), c.nNeq);
    EXPECT_EQ(eco2n.getNB(), c.nNb);
    EXPECT_EQ(eco2n.getMolDiffusion(), c.nNb == 8);
  }
  // Fresh modules, because the checks below are about the mode a module starts in.
  EWASG ewasg;
  ECO2N eco2n;
  EXPECT_EQ(ewasg.getMode(), 1);
  EXPECT_EQ(eco2n.getMode(), 1);
  EXPECT_EQ(ewasg.getNumDiffuseComponents(), 3);
  EXPECT_EQ(ewasg.getNumDiffusePhases(), 3);
  EXPECT_EQ(eco2n.getNumLogicalVars(), 6);
  EXPECT_EQ(eco2n.getNumComponentNames(), 3);
  EXPECT_STREQ(ewasg.getComponentName(3).c_str(), "NCG");
  EXPECT_STREQ(ECO2().getComponentName(3).c_str(), "CO2");
  EXPECT_STREQ(ewasg.getLogicalVarName(6).c_str(), "NCG Mass Fraction");
  EXPECT_STREQ(ECO2().getLogicalVarName(6).c_str(), "CO2 Mass Fraction");
  EXPECT_STREQ(eco2n.getLogicalVarName(5).c_str(), "CO2 Mass Fraction");
  EXPECT_STREQ(eco2n.getLogicalVarName(6).c_str(), "Solid Saturation");
  EXPECT_STREQ(eco2n.getLogicalVarName(7).c_str(), "");
}

TEST(BrineModulesTest, ImportDecidesTheFormatByX2AndX3AndReadsBackTheSameValues) {
  struct Case {
    double x[4];
    int format;          // -1: refused
    int ewasg2, ewasg3;  // the logical variables X2 and X3 became
    int eco2n2, eco2n3;
  };
  // X2 and X3 each carry a value from 0 to 1, either plain or with 10 added, and the format counts
  // 1 for a shifted X2 and 2 for a shifted X3: 10.2 and 10.3 give 3. Both ends of a range are
  // accepted (1.0, 11.0), while 1.5, 5.0 and 11.5 lie in neither range and are refused.
  const Case cases[] = {
      {{1e5, 0.2, 0.05, 150.0}, 0, 4, 6, 4, 5},  {{1e5, 10.2, 0.05, 150.0}, 1, 5, 6, 6, 5},
      {{1e5, 0.2, 10.3, 150.0}, 2, 4, 3, 4, 3},  {{1e5, 10.2, 10.3, 150.0}, 3, 5, 3, 6, 3},
      {{1e5, 1.0, 11.0, 150.0}, 2, 4, 3, 4, 3},  {{1e5, 11.0, 1.0, 150.0}, 1, 5, 6, 6, 5},
      {{1e5, 1.5, 0.5, 150.0}, -1, 0, 0, 0, 0},  {{1e5, 0.5, 5.0, 150.0}, -1, 0, 0, 0, 0},
      {{1e5, 0.5, 11.5, 150.0}, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x[1] << " " << c.x[2]);
    EWASG ewasg;
    ECO2N eco2n;
    for (WaterEOS* m : {static_cast<WaterEOS*>(&ewasg), static_cast<WaterEOS*>(&eco2n)}) {
      const bool isN = m == &eco2n;
      Sets sets;
      AttributeSet* set = sets.make();
      ASSERT_EQ(m->setState(set, c.x, 4), c.format >= 0);
      if (c.format < 0) {
        // A refused import must leave nothing behind, not even the variables that were valid.
        EXPECT_EQ(set->buffer().size(), 0u);
        continue;
      }
      EXPECT_EQ(m->getVarFormat(set), c.format);
      EXPECT_EQ(at(m->getLogicalVar(set, 1)), c.x[0]);
      // The fourth primary variable lands in logical variable 2; only X2 and X3 change their place
      // with the format.
      EXPECT_EQ(at(m->getLogicalVar(set, 2)), c.x[3]);
      const int v2 = isN ? c.eco2n2 : c.ewasg2;
      const int v3 = isN ? c.eco2n3 : c.ewasg3;
      EXPECT_EQ(m->stateVarIndex(set, 2), v2);
      EXPECT_EQ(m->stateVarIndex(set, 3), v3);
      // The logical variable holds the value without the shift, so 10.2 is stored as 0.2. That
      // subtraction rounds, hence the comparison as nearly equal doubles.
      EXPECT_DOUBLE_EQ(at(m->getLogicalVar(set, v2)), c.x[1] >= 10.0 ? c.x[1] - 10.0 : c.x[1]);
      EXPECT_DOUBLE_EQ(at(m->getLogicalVar(set, v3)), c.x[2] >= 10.0 ? c.x[2] - 10.0 : c.x[2]);
      // What the simulator reads: each primary variable as it was given.
      for (int i = 1; i <= 4; ++i) {
        Value* x = m->getStateVar(set, i);
        EXPECT_DOUBLE_EQ(at(x), c.x[i - 1]) << "X" << i;
        // getStateVar answers either the Value the set holds or, where the shift has to be added
        // back, a new one that the caller owns. Only the new one may be deleted here; deleting the
        // other would leave the set with a dangling pointer.
        if (x != m->getLogicalVar(set, m->stateVarIndex(set, i))) delete x;
      }
      sets.collect();
    }
  }
  EWASG ewasg;
  Sets sets;
  const double three[] = {1e5, 0.2, 0.05};
  // Three values are too few: the import needs all four.
  EXPECT_FALSE(ewasg.setState(sets.make(), three, 3));
}

TEST(BrineModulesTest, InitAllVarsResetsTheParametersAndKeepsTheSetsVariables) {
  Sets sets;
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    AttributeSet* set = sets.make();
    std::unique_ptr<BrineEOS> m;
    if (which == 0) {
      m = std::make_unique<EWASG>();
      // Any value other than 0.0 will do, so that the zeros read after initAllVars show a reset.
      EWASG::setParam(set, 3, 2.0);
    } else {
      m = std::make_unique<ECO2N>();
      ECO2N::setParam(set, ECO2N::IE14, 2.0);
    }
    // Variable 1 is the only one given beforehand. It must keep 5e6, while the missing ones get
    // their defaults: 25.0 for variable 2 and 0.0 for 3 to 6.
    m->setLogicalVar(set, 1, new ValueConst(5e6));
    m->setVarFormat(set, 3);
    m->initAllVars(set);
    EXPECT_EQ(m->getVarFormat(set), 0);
    EXPECT_EQ(at(m->getLogicalVar(set, 1)), 5e6);
    EXPECT_EQ(at(m->getLogicalVar(set, 2)), 25.0);
    for (int i = 3; i <= 6; ++i) EXPECT_EQ(at(m->getLogicalVar(set, i)), 0.0);
    const int count = which == 0 ? 8 : 7;
    for (int i = 0; i < count; ++i) {
      const char* key = which == 0 ? EWASG::kParameters[i] : ECO2N::kParameters[i];
      // The zero must be stored in the set under its key, which the value check alone would not
      // show.
      EXPECT_TRUE(set->isDefined(key)) << key;
      EXPECT_EQ(which == 0 ? EWASG::getParam(set, i) : ECO2N::getParam(set, i), 0.0);
    }
    sets.collect();
  }
  // Indexes outside the lists read 0.0 and store nothing.
  AttributeSet* set = sets.make();
  // The valid indexes run from 0 to 7 for EWASG and from 0 to 6 for ECO2N, so 8 and 7 are the
  // first ones past the end.
  EWASG::setParam(set, 8, 1.0);
  ECO2N::setParam(set, 7, 1.0);
  ECO2N::setParam(set, -1, 1.0);
  EXPECT_EQ(set->buffer().size(), 0u);
  EXPECT_EQ(EWASG::getParam(set, 8), 0.0);
  // Parameters read through the parent chain.
  AttributeSet* child = sets.make(sets.make());
  EWASG::setParam(child->getParent(), 6, 0.75);
  EXPECT_EQ(EWASG::getParam(child, 6), 0.75);
}

TEST(BrineModulesTest, NoOldKeysAreConvertedAndNoDefaultsGiven) {
  Sets sets;
  AttributeSet* root = sets.make();
  AttributeSet* cell = sets.make(root);
  EWASG ewasg;
  ECO2N eco2n;
  // Run on a cell that has a parent, to show that neither the set itself nor the one above it
  // gains an attribute.
  ewasg.upgradeLegacyKeys(cell);
  eco2n.upgradeLegacyKeys(cell);
  EXPECT_EQ(root->buffer().size(), 0u);
  EXPECT_EQ(cell->buffer().size(), 0u);
  EXPECT_EQ(ewasg.getT2React(), nullptr);
  // For EWASG the call is accepted but makes no model; ECO2N does get one.
  ewasg.createT2React();
  EXPECT_EQ(ewasg.getT2React(), nullptr);
  eco2n.createT2React();
  EXPECT_NE(eco2n.getT2React(), nullptr);
}

TEST(BrineModulesTest, ConversionOfAnEco2MapsModesParametersAndTakesItsModel) {
  struct Case {
    int legacyMode;
    int mode;
    bool message;
  };
  // Only the legacy modes 0, 1, 4 and 5 have a counterpart. Mode 2 is valid in an ECO2 but still
  // falls back to mode 1 with the message, just as the unknown 9 and -3 do.
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {4, 2, false}, {5, 3, false},
                        {9, 1, true},  {2, 1, true},  {-3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legacyMode);
    Sets sets;
    AttributeSet* g = sets.make();
    // Each parameter holds 10 plus its index, so a value read after the conversion tells which
    // legacy parameter it came from: 13.0 under IE14 came from index 3, and 17.0 under FE2 from
    // index 7.
    for (int i = 0; i < 8; ++i) EWASG::setParam(g, i, 10.0 + i);
    auto legacy = std::make_unique<ECO2>();
    legacy->setMode(c.legacyMode);
    legacy->createT2React();
    T2React* model = legacy->getT2React();
    ASSERT_NE(model, nullptr);
    // The capture has to exist before the conversion, since the message is printed by the ECO2N
    // constructor.
    LogCapture capture;
    auto converted = std::make_unique<ECO2N>(*legacy, g);
    const std::string printed = capture.messages();
    EXPECT_EQ(printed, c.message ? "Unknown mode option in legacy EOS.  Using default "
                                   "(NON-ISOTHERMAL).\n"
                                 : "");
    EXPECT_EQ(converted->getMode(), c.mode);
    EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE11), 12.0);
    // These two have no source among the legacy parameters and stay undefined rather than being
    // set to 0.0.
    EXPECT_FALSE(g->isDefined(ECO2N::kParameters[ECO2N::IE12]));
    EXPECT_FALSE(g->isDefined(ECO2N::kParameters[ECO2N::IE13]));
    EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE14), 13.0);
    EXPECT_EQ(ECO2N::getParam(g, ECO2N::IE15), 14.0);
    EXPECT_EQ(ECO2N::getParam(g, ECO2N::FE1), 16.0);
    EXPECT_EQ(ECO2N::getParam(g, ECO2N::FE2), 17.0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(converted->getDiffuseFactor(r, k), 0.0);
    // One owner: the model moved, and freeing the legacy module first leaves
    // it to the new one (the sanitizers see a second free).
    EXPECT_EQ(converted->getT2React(), model);
    EXPECT_EQ(legacy->getT2React(), nullptr);
    legacy.reset();
    EXPECT_EQ(converted->getT2React(), model);
  }
}

TEST(BrineModulesTest, ConvertedSetsKeepTheirFormatsAndSwapVariablesFiveAndSix) {
  Sets sets;
  AttributeSet* g = sets.make();
  ECO2 legacy;
  ECO2N converted(legacy, g);
  // An ECO2 cell in format 1 (single phase, solid salt): solid saturation 0.2
  // under 5, CO2 mass fraction 0.05 under 6.
  AttributeSet* cell = sets.make(g);
  const double x[] = {1e5, 10.2, 0.05, 150.0};
  ASSERT_TRUE(legacy.setState(cell, x, 4));
  // A set with variable 6 alone and no format: the swap must also work when there is nothing under
  // 5 to exchange it with.
  AttributeSet* material = sets.make();
  legacy.setLogicalVar(material, 6, new ValueConst(0.01));
  AttributeSet* odd = sets.make();
  // Format 7 is none of the formats 0 to 3 that an import gives; the conversion must leave it as
  // it is.
  auto* format = new Attr<int>(util_String(AbstractEOS::kFormatKey), 7);
  odd->addAttribute(format);
  format->release();
  AttributeSet* plain = sets.make();
  legacy.setLogicalVar(plain, 1, new ValueConst(1e5));
  sets.collect();
  // The address is kept, not the content: a set with neither variable 5 nor 6 must still have the
  // very same buffer afterwards, so it was not rebuilt.
  const AttributeSetBuf* plainBuffer = &plain->buffer();

  for (AttributeSet* set : {cell, material, odd, plain}) converted.convertSet(set);

  EXPECT_EQ(converted.getVarFormat(cell), 1);
  EXPECT_NEAR(at(converted.getLogicalVar(cell, 6)), 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(at(converted.getLogicalVar(cell, 5)), 0.05);
  EXPECT_EQ(at(converted.getLogicalVar(cell, 2)), 150.0);
  // The primary variables the simulator reads are the same as the ECO2's.
  for (int i = 1; i <= 4; ++i) {
    Value* xi = converted.getStateVar(cell, i);
    EXPECT_DOUBLE_EQ(at(xi), x[i - 1]) << "X" << i;
    // In format 1 only X2 carries the added 10, so only its Value is new and belongs to the
    // caller; the other three belong to the set.
    if (i == 2) delete xi;
  }
  // The old key must be gone, not just copied, or the value would count as a solid saturation as
  // well.
  EXPECT_FALSE(material->isDefined("EOS_VAR_6"));
  EXPECT_DOUBLE_EQ(at(converted.getLogicalVar(material, 5)), 0.01);
  EXPECT_EQ(paramstore::get<paramstore::Kind::Int>(odd, AbstractEOS::kFormatKey), 7);
  EXPECT_EQ(&plain->buffer(), plainBuffer);
}

// Stored forms -------------------------------------------------------------

std::string fixture(const std::string& name) {
  return std::string(VANDRILE_EOS_FIXTURE_DIR) + "/" + name;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Without the throw an unreadable file would give an empty string, and two of those would
  // compare as equal.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct StoredCase {
  const char* name;
  std::function<WaterEOS*()> make;
  int mode;      // written
  // Differs from the written mode only for the ECO2, whose 3 comes back as 1.
  int readMode;  // read back
};
const StoredCase kStored[] = {
    {"ewasg", [] { return new EWASG(); }, 6, 6},
    {"eco2", [] { return new ECO2(); }, 3, 1},
    {"eco2n", [] { return new ECO2N(); }, 2, 2},
};

std::unique_ptr<WaterEOS> made(const StoredCase& c) {
  std::unique_ptr<WaterEOS> module(c.make());
  module->setMode(c.mode);
  // Nine different factors, such as 21.5 for r = 2 and k = 1, so that swapped rows and columns are
  // noticed. All are exact in binary, which allows comparing them with EXPECT_EQ.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) module->setDiffuseFactor(r, k, 0.5 + r * 10 + k);
  return module;
}

// The reading test and the fixture writer both take their names from here, for example
// "eco2n.bin", so they cannot drift apart.
std::string fileName(const StoredCase& c, db_FileForm form) {
  return std::string(c.name) + (form == db_FileForm::Binary ? ".bin" : ".txt");
}

TEST(BrineModulesTest, FilesOfAnEarlierBuildReadBackAndWriteTheSameBytes) {
  // Reading needs the creators registered, since the file alone decides which class readObjectFile
  // makes.
  eostest::registerAll();
  TempDir dir;
  for (const StoredCase& c : kStored) {
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
      const std::string name = fileName(c, form);
      SCOPED_TRACE(name);
      std::unique_ptr<db_Persistent> read(readObjectFile(fixture(name).c_str(), form));
      auto* module = dynamic_cast<WaterEOS*>(read.get());
      ASSERT_NE(module, nullptr);
      std::unique_ptr<WaterEOS> expected = made(c);
      // The cast above accepts any WaterEOS; this asks for the exact class.
      EXPECT_EQ(typeid(*module), typeid(*expected));
      EXPECT_EQ(module->getMode(), c.readMode);
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(module->getDiffuseFactor(r, k), 0.5 + r * 10 + k);
      // A module whose mode changed on reading would write other bytes than the fixture holds, so
      // the ECO2 is left out of this round trip.
      if (c.mode == c.readMode) {
        const std::string again = dir.file("again-" + name);
        writeObjectFile(again.c_str(), module, form);
        EXPECT_EQ(bytesOf(again), bytesOf(fixture(name)));
      }
      // Writing a freshly made module covers all three, the ECO2 included, because it still has
      // the mode the fixture was written with.
      const std::string fresh = dir.file("fresh-" + name);
      writeObjectFile(fresh.c_str(), expected.get(), form);
      EXPECT_EQ(bytesOf(fresh), bytesOf(fixture(name)));
    }
  }
}

TEST(BrineModulesTest, AnEwasgOfAModeItDoesNotKnowIsRefused) {
  eostest::registerAll();
  TempDir dir;
  const std::string path = dir.file("mode9.txt");
  EWASG module;
  // Setting and writing the unknown mode both succeed; the refusal comes only on reading.
  module.setMode(9);
  writeObjectFile(path.c_str(), &module, db_FileForm::Text);
  // The delete frees the object should the read return one instead of throwing.
  EXPECT_THROW(delete readObjectFile(path.c_str(), db_FileForm::Text), db_FileError);
  // An ECO2 keeps it: the conversion decides about it.
  ECO2 legacy;
  legacy.setMode(9);
  writeObjectFile(path.c_str(), &legacy, db_FileForm::Text);
  std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Text));
  // The cast to a reference throws if the file gave another class, so no null check is needed.
  EXPECT_EQ(dynamic_cast<ECO2&>(*read).getMode(), 9);
}

TEST(BrineModulesTest, DISABLED_WriteBrineFixtures) {
  eostest::registerAll();
  // Overwrites the fixtures in place with what the current writers produce, after which the byte
  // comparison above measures the writers against their own output.
  for (const StoredCase& c : kStored) {
    std::unique_ptr<WaterEOS> module = made(c);
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text})
      writeObjectFile(fixture(fileName(c, form)).c_str(), module.get(), form);
  }
}

}  // namespace brinemodulestest
