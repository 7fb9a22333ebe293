// The stored forms of the water modules and their SELEC records, against files
// an earlier build wrote (tests/modules/fixtures): every file still reads
// into the state it was written from, and writing that state again gives the
// file's bytes. The disabled test rewrites the fixtures; run it only to add a
// module or a form, never to make a changed writer pass:
//   test_modules --gtest_also_run_disabled_tests --gtest_filter='*WriteFixtures'

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "EosTestSupport.h"
#include "doc/VandrileDoc.h"
#include "objdb/ObjectFileIO.h"
#include "params/ToughConstants.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

std::string fixture(const std::string& name) {
  return std::string(VANDRILE_EOS_FIXTURE_DIR) + "/" + name;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The diffusion factor a stored module holds at (row, column).
double factor(int row, int column) {
  return 0.25 + row * 10 + column;
}

// One stored module: how it was made, and what reading it must give back.
struct StoredCase {
  const char* name;
  std::function<AbstractEOS*()> make;
  int mode;
  bool withModel;
  std::function<void(AbstractEOS&)> setOwn;
  std::function<void(AbstractEOS&)> checkOwn;
};

const StoredCase kStored[] = {
    {"eos1", [] { return new EOS1(); }, 3, true, nullptr, nullptr},
    {"eos2", [] { return new EOS2(); }, 1, false, nullptr, nullptr},
    {"eos3", [] { return new EOS3(); }, 2, true, nullptr, nullptr},
    {"eos4", [] { return new EOS4(); }, 3, false, nullptr, nullptr},
    {"eos5", [] { return new EOS5(); }, 0, false, nullptr, nullptr},
    {"eos7", [] { return new EOS7(); }, 6, false,
     [](AbstractEOS& m) { dynamic_cast<EOS7&>(m).setBrineProps(2); },
     [](AbstractEOS& m) { EXPECT_EQ(dynamic_cast<EOS7&>(m).getBrineProps(), 2); }},
    {"eos7r", [] { return new EOS7R(); }, 5, false, nullptr, nullptr},
    {"eos9", [] { return new EOS9(); }, 0, true,
     [](AbstractEOS& m) {
       auto& eos9 = dynamic_cast<EOS9&>(m);
       eos9.setWaterProperty(6, 920.0);
       eos9.removeWaterProperty(0);
     },
     [](AbstractEOS& m) {
       auto& eos9 = dynamic_cast<EOS9&>(m);
       EXPECT_FALSE(eos9.isDefinedWaterProperty(0));
       EXPECT_EQ(eos9.getWaterProperty(1), 15.0);
       EXPECT_EQ(eos9.getWaterProperty(6), 920.0);
       EXPECT_STREQ(ToughConstants::getMATNAME(eos9.getRefco()).c_str(), "REFCO");
     }},
};

std::unique_ptr<AbstractEOS> made(const StoredCase& c) {
  std::unique_ptr<AbstractEOS> module(c.make());
  module->setMode(c.mode);
  for (int r = 0; r < module->getNumDiffuseComponents(); ++r)
    for (int k = 0; k < module->getNumDiffusePhases(); ++k)
      module->setDiffuseFactor(r, k, factor(r, k));
  if (c.withModel) module->createT2React();
  if (c.setOwn) c.setOwn(*module);
  return module;
}

std::string fileName(const StoredCase& c, db_FileForm form) {
  return std::string(c.name) + (form == db_FileForm::Binary ? ".bin" : ".txt");
}

class StoredFormsDoc : public VandrileDoc {
 public:
  explicit StoredFormsDoc(AttributeSet* globals) : globals_(globals) {}
  AttributeSet* getModelAttributes() const override { return globals_; }

 private:
  AttributeSet* globals_;
};

// Every SELEC record the modules write, one after another: EOS7 with each
// brine option, EOS7R without and with molecular diffusion, and the modules
// that write none.
std::string selecRecords() {
  AttributeSet g;
  ToughConstants::setP0(&g, 1.0e5);
  ToughConstants::setT0(&g, 25.0);
  ToughConstants::setBDENS(&g, 1185.1);
  ToughConstants::setV1(&g, 0.5);
  ToughConstants::setV2(&g, -2.5e-5);
  ToughConstants::setV3(&g, 123456.789);
  ToughConstants::setXHALF3(&g, 1.0e10);
  ToughConstants::setXMW3(&g, 0.237);
  ToughConstants::setHCRN1(&g, -3.0e-12);
  ToughConstants::setXHALF4(&g, 3.15e7);
  ToughConstants::setXMW4(&g, 0.238);
  ToughConstants::setHCRN2(&g, 1.5e-10);
  StoredFormsDoc doc(&g);
  std::ostringstream out;
  for (int option : {0, 1, 2, 3, -1}) {
    EOS7 eos7;
    eos7.setBrineProps(option);
    eos7.writeSELEC(&doc, out);
  }
  for (int mode : {0, 1, 4, 7, 9}) {
    EOS7R eos7r;
    eos7r.setMode(mode);
    eos7r.writeSELEC(&doc, out);
  }
  for (const StoredCase& c : kStored) {
    std::unique_ptr<AbstractEOS> module(c.make());
    if (std::string(c.name) == "eos7" || std::string(c.name) == "eos7r") continue;
    module->writeSELEC(&doc, out);
    module->writeHYDRATE(&doc, out);
    module->writeCHEMP(&doc, out);
    module->writeNCGAS(&doc, out);
  }
  return out.str();
}

TEST(StoredFormsTest, FilesOfAnEarlierBuildReadBackAndWriteTheSameBytes) {
  eostest::registerAll();
  TempDir dir;
  for (const StoredCase& c : kStored) {
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
      const std::string name = fileName(c, form);
      SCOPED_TRACE(name);
      LogCapture capture;
      std::unique_ptr<db_Persistent> read(readObjectFile(fixture(name).c_str(), form));
      capture.messages();
      auto* module = dynamic_cast<AbstractEOS*>(read.get());
      ASSERT_NE(module, nullptr);
      std::unique_ptr<AbstractEOS> expected = made(c);
      EXPECT_STREQ(module->className(), expected->className());
      EXPECT_EQ(typeid(*module), typeid(*expected));
      EXPECT_EQ(module->getMode(), c.mode);
      ASSERT_EQ(module->getNumDiffuseComponents(), expected->getNumDiffuseComponents());
      ASSERT_EQ(module->getNumDiffusePhases(), expected->getNumDiffusePhases());
      for (int r = 0; r < module->getNumDiffuseComponents(); ++r)
        for (int k = 0; k < module->getNumDiffusePhases(); ++k)
          EXPECT_EQ(module->getDiffuseFactor(r, k), factor(r, k));
      EXPECT_EQ(module->getT2React() != nullptr, c.withModel);
      if (c.checkOwn) c.checkOwn(*module);

      // The same state made anew writes the file's bytes, and so does what was
      // read, unless it holds attribute sets (the TOUGHREACT model, EOS9's
      // reference set): a set read back may list its entries in another order.
      const bool holdsSets = c.withModel || std::string(c.name) == "eos9";
      if (!holdsSets) {
        const std::string again = dir.file("again-" + name);
        writeObjectFile(again.c_str(), module, form);
        EXPECT_EQ(bytesOf(again), bytesOf(fixture(name)));
      }
      const std::string fresh = dir.file("fresh-" + name);
      writeObjectFile(fresh.c_str(), expected.get(), form);
      EXPECT_EQ(bytesOf(fresh), bytesOf(fixture(name)));
    }
  }
}

TEST(StoredFormsTest, SelecRecordsAreTheBytesOfAnEarlierBuild) {
  EXPECT_EQ(selecRecords(), bytesOf(fixture("selec-records.txt")));
}

TEST(StoredFormsTest, DISABLED_WriteFixtures) {
  eostest::registerAll();
  for (const StoredCase& c : kStored) {
    std::unique_ptr<AbstractEOS> module = made(c);
    for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text})
      writeObjectFile(fixture(fileName(c, form)).c_str(), module.get(), form);
  }
  std::ofstream(fixture("selec-records.txt"), std::ios::binary) << selecRecords();
}

}  // namespace
