/*
 * Checks a ToughDoc from creation to storage: materials and defaults, the limit on component
 * sources, iteration over cells, and a save and read in text and binary form. The smaller tests
 * build a document by hand and query it directly or through the typed getters. The round trip
 * turns documents into plain text and compares the strings, since objects read from a file have
 * new addresses. Reading into a document that is already filled replaces its parts, so that test
 * first collects the old values, model and module and frees them after its last comparison.
 */
#include "tough/ToughDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "ToughTestSupport.h"
#include "grid/grid_ExtraCell.h"
#include "modules/BrineModules.h"
#include "modules/T2voc.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "params/ParamStore.h"
#include "params/ToughConstants.h"
#include "support/TempDir.h"

namespace toughdoctest {

using paramstore::Kind;
using toughtest::Doc;

class ToughDocTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the registration is in place before any
  // module or stream is made and is shared by all the tests.
  static void SetUpTestSuite() { toughtest::registerAll(); }
};

int intOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::Int>(set, key);
}
double doubleOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::Double>(set, key);
}
// The text is copied into a std::string before the full expression ends, so the result does not
// depend on the lifetime of what get returns.
std::string stringOf(AttributeSet* set, const char* key) {
  return paramstore::get<Kind::String>(set, key).c_str();
}

// Binary mode keeps line ends untouched, so the length of the result is the file's true size in
// both forms. A file that cannot be opened gives an empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document with a model of one box (0..10, 0..10, -40..5), its global set
// and a 2 x 2 x 2 grid over it, each cell with its own set.
void makeDocument(Doc& doc, IEOS* module) {
  // The order matters. The module comes before init because init creates the first material, whose
  // capillary default depends on the module. The global set comes before initDefaults, which does
  // nothing without a module and a global set.
  doc.setModule(module);
  doc.init();
  doctest::addBox(*doc.model(), {0, 0, -40}, {10, 10, 5});
  doc.model()->setAttributes(new AttributeSet());
  // A failing ASSERT returns from this helper only, not from the test that called it, so the
  // caller would go on with a document that has no defaults.
  ASSERT_EQ(doc.createUniformGridXYZ(2, 2, 2), 0);
  doc.initDefaults();
}

TEST_F(ToughDocTest, InitMakesTheFirstMaterialAndNoDefaultsWithoutAGlobalSet) {
  Doc doc;
  EXPECT_EQ(doc.simulatorType(), 1);
  doc.setModule(new EOS1());
  doc.init();
  ASSERT_EQ(doc.materials().count(), 1u);
  EXPECT_EQ(stringOf(doc.materials().at(0), "TOUGH_MATNAME"), "ROCK1");
  EXPECT_EQ(doc.getModelAttributes(), nullptr);
  EXPECT_EQ(doc.getExtraCellCount(), 0);
}

TEST_F(ToughDocTest, MaterialsAreNamedInFiveColumnsAndGetTheirDefaults) {
  struct Case {
    int number;
    const char* name;
  };
  // Numbers 9 and 10 lie on either side of the switch from the stem ROCK to ROC: the second digit
  // takes the place of the K, so both names have five characters. 99 is the last number accepted.
  const Case names[] = {{1, "ROCK1"}, {9, "ROCK9"}, {10, "ROC10"}, {11, "ROC11"}, {99, "ROC99"}};
  Doc doc;
  std::vector<AttributeSet*> made;
  // The material numbered n lands at index n - 1, which the lookup below relies on. init is not
  // called, so numbering starts at 1 here instead of after a first material.
  for (int n = 1; n <= 99; ++n) made.push_back(doc.createMaterial());
  for (const Case& c : names) {
    SCOPED_TRACE(c.number);
    AttributeSet* m = made[static_cast<size_t>(c.number - 1)];
    EXPECT_EQ(stringOf(m, "TOUGH_MATNAME"), c.name);
    EXPECT_LE(stringOf(m, "TOUGH_MATNAME").size(), 5u);
    EXPECT_EQ(m->getParent(), nullptr);
  }
  // A hundredth name would not fit the simulator's five columns.
  EXPECT_THROW(doc.createMaterial(), std::length_error);
  // The refused call must leave no trace: neither the list nor the counter may have moved on to
  // 100.
  EXPECT_EQ(doc.materials().count(), 99u);
  EXPECT_EQ(doc.materialCounter(), 99);

  struct Default {
    const char* key;
    double value;
  };
  const Default doubles[] = {
      {"TOUGH_DROK", 2600.0},     {"TOUGH_POR", 0.1},       {"TOUGH_POR_DEFAULT", 0.1},
      {"TOUGH_PERMZ", 1e-13},     {"TOUGH_CWET", 2.0},      {"TOUGH_CDRY", 2.0},
      {"TOUGH_FRACPERMY", 6e-15}, {"TOUGH_FRACCWET", 2.1},  {"TOUGH_FRACCDRY", 2.1},
      {"TOUGH_RP1", 0.2},         {"TOUGH_RP2", 0.1},       {"TOUGH_RP3", 0.9},
      {"TOUGH_RP4", 0.7},         {"TOUGH_RP7", 0.0},       {"TOUGH_FRACSPHT", 1000.0},
      {"TOUGH_Sicecr", 0.05},     {"TOUGH_FRACxpice", 3.0}, {"TOUGH_FRACFOC", 0.0},
  };
  // The integers share the table type with the doubles. Values this small are exact in a double,
  // so comparing them with an int for equality is sound.
  const Default ints[] = {{"TOUGH_NAD", 0},         {"TOUGH_IRP", 1},
                          {"TOUGH_ConDryEqWet", 1}, {"TOUGH_FRACIRP", 0},
                          {"TOUGH_FRACICP", 0},     {"TOUGH_FRACConDryEqWet", 1},
                          {"TOUGH_RPCUSTOM", 0},    {"TOUGH_FRACCPCUSTOM", 0}};
  AttributeSet* m = made[0];
  for (const Default& d : doubles) EXPECT_EQ(doubleOf(m, d.key), d.value) << d.key;
  for (const Default& d : ints) EXPECT_EQ(intOf(m, d.key), d.value) << d.key;
  // Presence is checked apart from the text: the description must be stored in the set even though
  // it is empty.
  EXPECT_TRUE(m->isDefined("TOUGH_MatDescr"));
  EXPECT_EQ(stringOf(m, "TOUGH_MatDescr"), "");
}

TEST_F(ToughDocTest, CapillaryPressureDefaultFollowsTheModule) {
  struct Case {
    const char* what;
    // A factory, not a ready object, so that each case gets a fresh module for its own document.
    std::function<IEOS*()> make;
    int icp;
  };
  const Case cases[] = {
      {"none", [] { return static_cast<IEOS*>(nullptr); }, 8},
      {"EOS3", [] { return static_cast<IEOS*>(new EOS3()); }, 8},
      {"T2VOC", [] { return static_cast<IEOS*>(new T2VOC()); }, 9},
      {"TMVOC", [] { return static_cast<IEOS*>(new TMVOC()); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    // The default is chosen when the material is created, so the module has to be set first. The
    // "none" case passes null and expects the same 8 as EOS3.
    doc.setModule(c.make());
    EXPECT_EQ(intOf(doc.createMaterial(), "TOUGH_ICP"), c.icp);
  }
}

TEST_F(ToughDocTest, DefaultsNeedAModuleAndAGlobalSetAndKeepWhatTheSetHolds) {
  struct Case {
    const char* what;
    std::function<IEOS*()> make;
    const char* zprocs;
    int mop14, mop19;
  };
  const Case cases[] = {
      {"EOS9", [] { return static_cast<IEOS*>(new EOS9()); }, "Z0", 0, 0},
      {"EOS3", [] { return static_cast<IEOS*>(new EOS3()); }, "Z1", 0, 0},
      {"HYDRATE", [] { return static_cast<IEOS*>(new HYDRATE()); }, "Z1", 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    doc.init();
    auto* g = new AttributeSet();
    doc.model()->setAttributes(g);
    // Set before any defaults are given. The value 1.5 must still be there after initDefaults,
    // which shows that defaults fill gaps and do not overwrite.
    paramstore::set<Kind::Double>(g, "TOUGH_GF", 1.5);
    doc.initDefaults();
    EXPECT_FALSE(g->isDefined("TOUGH_TITLE")) << "no module, no defaults";
    doc.setModule(c.make());
    doc.initDefaults();
    EXPECT_EQ(doubleOf(g, "TOUGH_GF"), 1.5);
    EXPECT_EQ(stringOf(g, "TOUGH_TITLE"), "TOUGH2 Analysis");
    EXPECT_EQ(stringOf(g, "TOUGH_ZPROCS"), c.zprocs);
    EXPECT_EQ(intOf(g, "TOUGH_MOP14"), c.mop14);
    EXPECT_EQ(intOf(g, "TOUGH_MOP19"), c.mop19);
    EXPECT_EQ(intOf(g, "TOUGH_MOP08"), 1);
    EXPECT_EQ(intOf(g, "TOUGH_MOP21"), 3);
    // These keys get no default at all. A reader of the set must therefore expect them to be
    // undefined, which is different from holding 0.
    for (const char* none : {"TOUGH_MOP13", "TOUGH_MOP22", "TOUGH_MOP23"})
      EXPECT_FALSE(g->isDefined(none)) << none;
    EXPECT_EQ(doubleOf(g, "TOUGH_TIMAX"), 315360000.0);
    EXPECT_EQ(doubleOf(g, "TOUGH_V2"), -0.2774);
    EXPECT_EQ(doubleOf(g, "TOUGH_GravNZ"), -1.0);
    EXPECT_EQ(doubleOf(g, "TOUGH_PAR2"), 10.0);
    EXPECT_FALSE(g->isDefined("TOUGH_PAR3"));
    EXPECT_EQ(doubleOf(g, "TOUGH_VOL35"), 0.0);
    EXPECT_FALSE(g->isDefined("TOUGH_VOL36"));
    EXPECT_EQ(stringOf(g, "TOUGH_MINCTYPE"), "THRED");
    EXPECT_EQ(doubleOf(g, "TOUGH_GcePatm"), 101325.0);
    EXPECT_EQ(intOf(g, "TOUGH_GCeWtConstant"), 1);
    // This default is stored as a Value object, so it is read by evaluating it. The local starts
    // at 0.0, so the 1.0 below can only come from a getValue call that succeeded.
    Value* pmx = paramstore::get<Kind::Value>(g, "TOUGH_PMX");
    double value = 0.0;
    ASSERT_NE(pmx, nullptr);
    EXPECT_EQ(pmx->getValue(value), 0);
    EXPECT_EQ(value, 1.0);
    // Given again, nothing changes: the same value stays.
    doc.initDefaults();
    // Compares the pointer, not the number: a second call that made a new constant of 1.0 would
    // pass a numeric check but would have replaced the stored object.
    EXPECT_EQ(paramstore::get<Kind::Value>(g, "TOUGH_PMX"), pmx);
    EXPECT_EQ(intOf(doc.materials().at(0), "TOUGH_CPCUSTOM"), 0);
  }
}

TEST_F(ToughDocTest, ComponentSourcesAreLimitedOverTheGridCells) {
  struct Case {
    int sources;
    bool allowed;
  };
  // The number is what the document already holds when asked for one more: with 25 present another
  // is still allowed, with 26 it is refused.
  for (const Case& c : {Case{0, true}, Case{24, true}, Case{25, true}, Case{26, false}}) {
    SCOPED_TRACE(c.sources);
    Doc doc;
    makeDocument(doc, new EOS3());
    IEOS* module = doc.module();
    // Spread over the cells and the component indices 0 .. 2 + 3.
    const int cells = doc.grid()->getNumCells();
    // Owns the source sets for the length of one case; the cells' sets are handed only raw
    // pointers.
    std::vector<std::unique_ptr<AttributeSet>> sources;
    for (int s = 0; s < c.sources; ++s) {
      // Each source gets its own pair of cell and component, so none replaces another. With 8
      // cells, source 25 goes to cell 25 % 8 + 1 = 2 under component 25 / 8 = 3.
      AttributeSet* set = doc.grid()->getCellById(s % cells + 1)->getAttributes();
      sources.push_back(std::make_unique<AttributeSet>());
      module->setCompBCAttr(set, s / cells, sources.back().get());
    }
    EXPECT_EQ(doc.canAddComponentBC(1), c.allowed);
    // Only kind 1 is limited: kinds 0 and 2 are allowed even with 26 sources present.
    EXPECT_TRUE(doc.canAddComponentBC(0));
    EXPECT_TRUE(doc.canAddComponentBC(2));
    // Extra cells are not counted.
    auto* extra = new grid_ExtraCell(doc.getModelAttributes());
    doc.appendExtraCell(extra);
    std::unique_ptr<AttributeSet> more(new AttributeSet());
    // The case of 25 is the telling one: this source would make 26 and turn the answer to false if
    // extra cells were counted.
    module->setCompBCAttr(extra->getAttributes(), 0, more.get());
    EXPECT_EQ(doc.canAddComponentBC(1), c.allowed);
  }
  // A document without init, module or grid must answer as well, and with nothing to count the
  // answer is yes.
  Doc bare;
  EXPECT_TRUE(bare.canAddComponentBC(1));
}

TEST_F(ToughDocTest, AllCellsAreTheGridCellsThenTheExtraCells) {
  Doc doc;
  makeDocument(doc, new EOS1());
  for (int e = 0; e < 2; ++e) {
    auto* extra = new grid_ExtraCell(doc.getModelAttributes());
    // Ids continue after the grid's: 8 + 1 + 0 = 9 and 8 + 1 + 1 = 10.
    extra->setId(doc.grid()->getNumCells() + 1 + e);
    doc.appendExtraCell(extra);
  }
  grid_AllCellIter cells(&doc);
  EXPECT_EQ(cells.count(), 10);
  std::vector<int> ids;
  for (cells.reset(); cells.isValid(); cells.advance()) ids.push_back(cells.currentId());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // cellAt takes a position from 0, while ids start at 1: position 3 is grid cell 4, position 8
  // the first extra cell, and position 10, one past the end, gives null.
  EXPECT_EQ(cells.cellAt(8), doc.extraCellAt(0));
  EXPECT_EQ(cells.cellAt(3), doc.grid()->getCellById(4));
  EXPECT_EQ(cells.cellAt(10), nullptr);
  EXPECT_EQ(doc.getExtraCell(9), doc.extraCellAt(0));
  EXPECT_EQ(doc.getExtraCell(10), doc.extraCellAt(1));
  // getExtraCell looks up by id and does not fall back to the grid: 8 is a valid grid cell and
  // still gives null, as do 11, 0 and -1.
  for (int outside : {8, 11, 0, -1}) EXPECT_EQ(doc.getExtraCell(outside), nullptr) << outside;
}

// A set's own attributes, one "name value" line each in name order (the
// order a set lists its entries in is not kept by a file), values evaluated,
// a set it points to described the same way, indented.
std::string setText(const AttributeSet* set, const std::string& indent = "") {
  std::vector<std::string> lines;
  set->buffer().forEach([&](const util_String& name, Attribute* a) {
    std::ostringstream line;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // numbers.
    line.precision(17);
    line << indent << name.c_str() << ' ';
    // The casts are tried in turn and at most one matches. An attribute of a type not listed here
    // would show its name only.
    if (auto* i = dynamic_cast<Attr<int>*>(a)) line << i->value();
    if (auto* d = dynamic_cast<Attr<double>*>(a)) line << d->value();
    if (auto* t = dynamic_cast<Attr<util_String>*>(a)) line << '"' << t->value().c_str() << '"';
    if (auto* v = dynamic_cast<Attr<Value*>*>(a)) {
      // A marker that stands out in the text if the value is null or the evaluation leaves x
      // untouched.
      double x = -1e300;
      if (v->value() != nullptr) v->value()->getValue(x);
      line << "value " << x;
    }
    // The nested set is described by recursion, two blanks deeper, so sets must not refer back to
    // themselves through their attributes.
    if (auto* inner = dynamic_cast<Attr<AttributeSet*>*>(a))
      line << "set\n" << (inner->value() ? setText(inner->value(), indent + "  ") : "null");
    lines.push_back(line.str());
  });
  // Each string starts with the indent and the name, so this sorts by name. A nested set is part
  // of its owner's string and moves with it.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What a document holds: the module's class and mode, the global set and
// the materials, every grid cell (when withGrid) and extra cell with its
// id, centre, volume, the numbers its set gives through its chain (format,
// porosity, the module's logical variables at the centre) and its own set,
// every connection with the ids of its ends and its numbers.
std::string describe(const ToughDoc& doc, bool withGrid) {
  std::ostringstream out;
  out.precision(17);
  // The module is used without a null check, so the document must have one.
  IEOS* module = doc.module();
  auto cell = [&](const grid_Cell* c) {
    out << "cell " << c->getId() << ' ' << c->getX1() << ' ' << c->getX2() << ' ' << c->getX3()
        << ' ' << c->getVolume();
    AttributeSet* set = c->getAttributes();
    if (set == nullptr) return;
    out << " format " << module->getVarFormat(set) << " por "
        << paramstore::get<Kind::Double>(set, "TOUGH_POR");
    // Logical variables are numbered from 1. They are looked up through the module, so a value
    // inherited from a parent set counts as well as the cell's own.
    for (int i = 1; i <= module->getNumLogicalVars(); ++i) {
      double x = -1e300;
      if (Value* v = module->getLogicalVar(set, i))
        v->getValue(c->getX1(), c->getX2(), c->getX3(), x);
      out << ' ' << x;
    }
    out << '\n' << setText(set, "  ");
  };
  out << module->className() << ' ' << module->getMode() << '\n';
  out << "globals\n" << setText(doc.getModelAttributes(), "  ");
  for (uint64_t m = 0; m < doc.materials().count(); ++m)
    out << "material\n" << setText(doc.materials().at(m), "  ");
  // The grid is dereferenced here, so withGrid must be false for a document that has none, such as
  // one read from a 1007 record.
  if (withGrid)
    for (int id = 1; id <= doc.grid()->getNumCells(); ++id) cell(doc.grid()->getCellById(id));
  for (int e = 0; e < doc.getExtraCellCount(); ++e) {
    const grid_ExtraCell* extra = doc.extraCellAt(e);
    cell(extra);
    for (int k = 0; k < extra->getConnectionCount(); ++k) {
      const grid_ConnectionEx* c = extra->getConnection(k);
      // The ends are written as ids, not addresses, so connections of two different documents can
      // be compared.
      out << "connection " << c->getConnectionIndex() << ' ' << c->getId1() << ' ' << c->getId2()
          << ' ' << c->getOrientation() << ' ' << c->getArea() << ' ' << c->getD1() << ' '
          << c->getD2() << ' ' << c->getBetaX() << ' ' << c->getSigmaX() << '\n';
    }
  }
  return out.str();
}

// The values of what a read replaces (the extra cells' and materials' own
// sets, and those of connection ends outside the grid) that the test gave,
// which neither an attribute nor the document owns: freed once the read is
// done.
std::unordered_set<Value*> replacedValues(const ToughDoc& doc) {
  // A set, because a value can be reached twice: an extra cell that is also the second end of
  // another's connection is visited both ways, yet its values may be deleted only once.
  std::unordered_set<Value*> values;
  for (int e = 0; e < doc.getExtraCellCount(); ++e) {
    const grid_ExtraCell* extra = doc.extraCellAt(e);
    toughtest::valuesOf(doc, extra->getAttributes(), values);
    for (int k = 0; k < extra->getConnectionCount(); ++k) {
      const grid_Cell* end = extra->getConnection(k)->getSecond();
      // Compares the object, not just the id. A cell of the document's own grid stays in use after
      // the read, so its values must not be collected.
      if (doc.grid() == nullptr || doc.grid()->getCellById(end->getId()) != end)
        toughtest::valuesOf(doc, end->getAttributes(), values);
    }
  }
  for (uint64_t m = 0; m < doc.materials().count(); ++m)
    toughtest::valuesOf(doc, doc.materials().at(m), values);
  values.erase(nullptr);
  return values;
}

TEST_F(ToughDocTest, ASavedDocumentReadsBackEqual) {
  TempDir dir;
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form);
    // The stream lives only for the call, so it is gone before the same file is opened for
    // reading.
    auto save = [form](ToughDoc& doc, const std::string& path) {
      if (form == 0) {
        db_TextStream stream(path.c_str(), db_ObjectStream::Write);
        return doc.saveToStream(stream, 0);
      }
      db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
      return doc.saveToStream(stream, 0);
    };
    auto load = [form](ToughDoc& doc, const std::string& path) {
      if (form == 0) {
        db_TextStream stream(path.c_str(), db_ObjectStream::Read);
        return doc.loadFromStream(stream);
      }
      db_BinaryStream stream(path.c_str(), db_ObjectStream::Read);
      return doc.loadFromStream(stream);
    };
    // A document with the state of some cells, extra cells with values of
    // their own, connections between extra cells and one to grid cell 5 (a
    // record of 1007 holds no grid, so the file carries that cell on its
    // own).
    Doc doc;
    auto* module = new ECO2N();
    module->setMode(3);
    module->createT2React();
    makeDocument(doc, module);
    doc.createMaterial();
    for (int id : {1, 4, 8}) {
      // The numbers depend on the id, so a mix-up of cells would show: cell 4 gets 4e5 and 104,
      // cell 8 gets 8e5 and 108.
      const double x[] = {1e5 * id, 10.2, 0.05, 100.0 + id};
      ASSERT_TRUE(module->setState(doc.grid()->getCellById(id)->getAttributes(), x, 4));
    }
    paramstore::set<Kind::Double>(doc.grid()->getCellById(2)->getAttributes(), "TOUGH_POR", 0.3);
    for (int e = 0; e < 3; ++e) {
      auto* extra = new grid_ExtraCell(doc.getModelAttributes());
      extra->setId(9 + e);
      extra->setX3(-50.0 - e);
      const double x[] = {2e5 + e, 0.5, 10.5, 30.0};
      ASSERT_TRUE(module->setState(extra->getAttributes(), x, 4));
      doc.appendExtraCell(extra);
    }
    for (int e = 0; e < 2; ++e) {
      auto* link = new grid_ConnectionEx();
      link->init(e + 1, doc.extraCellAt(e), doc.extraCellAt(e + 1), 3, 10.0 + e, 1.5, 2.5, -1.0,
                 0.25);
      // Each link is added to its first cell only. The third extra cell thus holds just the
      // connection to the grid, which is later fetched as its connection 0.
      doc.extraCellAt(e)->addConnection(link);
    }
    auto* toGrid = new grid_ConnectionEx();
    toGrid->init(3, doc.extraCellAt(2), doc.grid()->getCellById(5), 3, 7.0, 1.0, 2.0, -1.0, 0.0);
    doc.extraCellAt(2)->addConnection(toGrid);
    ASSERT_TRUE(module->setState(doc.grid()->getCellById(5)->getAttributes(),
                                 std::vector<double>{5e5, 10.2, 0.05, 105.0}.data(), 4));
    // The faces a read gives a global set that lacks them.
    ToughConstants::setMaxZFace(doc.getModelAttributes(), new ValueConst(5.0));
    ToughConstants::setMinZFace(doc.getModelAttributes(), new ValueConst(-40.0));
    const std::string before = describe(doc, true);
    const std::string first = dir.file("first");
    const std::string second = dir.file("second");
    const std::string third = dir.file("third");
    ASSERT_EQ(save(doc, first), 0);

    // Into a new document: a record of 1007 keeps the grid of the document
    // it is read into, and a new document has none.
    Doc read;
    read.readFromFile = true;
    // Captures what the read prints. An ASSERT inside the lambda leaves only the lambda, not the
    // test.
    std::string out = toughtest::printed([&] { ASSERT_EQ(load(read, first), 0); });
    // The message about the null grid is expected here and goes with a return value of 0: the read
    // succeeds without a grid.
    EXPECT_EQ(out,
              "File Version: 1007\nReadModel: 0\nloading TOUGHREACT model version 1004\n"
              "Error! Grid is null.\n");
    EXPECT_EQ(read.grid(), nullptr);
    EXPECT_NE(read.module()->getT2React(), nullptr);
    // One material comes from init and one from createMaterial, so the stored counter is 2.
    EXPECT_EQ(read.materialCounter(), 2);
    EXPECT_EQ(describe(read, false), describe(doc, false));
    ASSERT_EQ(save(read, second), 0);

    // Into the document that was saved, which keeps its grid: the same
    // document, grid included.
    std::unordered_set<Value*> savedValues = replacedValues(doc);
    toughtest::valuesOf(doc, doc.getModelAttributes(), savedValues);
    // Takes over the old model and module while the document still returns them; after the read it
    // returns the new ones, and nothing else would free these.
    doctest::ModelPtr savedModel(doc.model());
    std::unique_ptr<IEOS> savedModule(doc.module());
    toughtest::printed([&] { ASSERT_EQ(load(doc, first), 0); });
    doc.readFromFile = true;
    EXPECT_EQ(describe(doc, true), before);
    // The file carries its own copy of cell 5. The connection must nevertheless end at the very
    // cell of the kept grid, hence the comparison of pointers.
    EXPECT_EQ(doc.extraCellAt(2)->getConnection(0)->getSecond(), doc.grid()->getCellById(5));

    // A file saved from a read document, read and saved again, holds the
    // same document. (The order in which a set lists its entries is not
    // kept by a file, so the bytes may differ in that order.)
    std::unordered_set<Value*> firstValues = replacedValues(read);
    toughtest::valuesOf(read, read.getModelAttributes(), firstValues);
    doctest::ModelPtr firstModel(read.model());
    std::unique_ptr<IEOS> firstModule(read.module());
    toughtest::printed([&] { ASSERT_EQ(load(read, second), 0); });
    ASSERT_EQ(save(read, third), 0);
    EXPECT_EQ(bytesOf(third).size(), bytesOf(second).size());
    Doc again;
    again.readFromFile = true;
    toughtest::printed([&] { ASSERT_EQ(load(again, third), 0); });
    EXPECT_EQ(describe(again, false), describe(read, false));
    EXPECT_EQ(describe(again, false), describe(doc, false));
    // The old models go first, while the values their sets point to still exist; only then are the
    // values deleted. The two collections come from separately built documents, so they share no
    // value.
    firstModel.reset();
    savedModel.reset();
    for (Value* value : firstValues) delete value;
    for (Value* value : savedValues) delete value;
  }
}

}  // namespace toughdoctest
