#include "tough/ToughDoc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/text/Log.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "modules/BrineModules.h"
#include "modules/Hydrate.h"
#include "modules/IEOS.h"
#include "modules/T2voc.h"
#include "modules/Tmvoc.h"
#include "nmt/TopCursors.h"
#include "objdb/AttributeSet.h"
#include "objdb/db_ObjectStream.h"
#include "params/ParamStore.h"
#include "params/TetradConstants.h"
#include "params/ToughConstants.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "values/ValueKinds.h"

namespace {

using paramstore::Kind;

// Keys and values of the defaults, by kind, in the order they are given.
struct IntDefault {
  const char* key;
  int value;
};
struct DoubleDefault {
  const char* key;
  double value;
};
struct StringDefault {
  const char* key;
  const char* value;
};

void setInt(AttributeSet* set, const char* key, int value) {
  paramstore::set<Kind::Int>(set, key, value);
}
void setDouble(AttributeSet* set, const char* key, double value) {
  paramstore::set<Kind::Double>(set, key, value);
}
void setString(AttributeSet* set, const char* key, const char* value) {
  paramstore::set<Kind::String>(set, key, util_String(value));
}
void initInt(AttributeSet* set, const char* key, int value) {
  paramstore::init<Kind::Int>(set, key, value);
}
void initDouble(AttributeSet* set, const char* key, double value) {
  paramstore::init<Kind::Double>(set, key, value);
}
void initString(AttributeSet* set, const char* key, const char* value) {
  paramstore::init<Kind::String>(set, key, util_String(value));
}

// A material's own parameters after its name, in order.
void setMaterialDefaults(AttributeSet* m, int icp) {
  setString(m, "TOUGH_MatDescr", "");
  setInt(m, "TOUGH_NAD", 0);
  setDouble(m, "TOUGH_DROK", 2600.0);
  setDouble(m, "TOUGH_POR_DEFAULT", 0.1);
  setDouble(m, "TOUGH_POR", 0.1);
  for (const char* key : {"TOUGH_PERMX", "TOUGH_PERMY", "TOUGH_PERMZ"}) setDouble(m, key, 1e-13);
  setDouble(m, "TOUGH_CWET", 2.0);
  setDouble(m, "TOUGH_SPHT", 1000.0);
  setDouble(m, "TOUGH_FRACDROK", 2600.0);
  setDouble(m, "TOUGH_FRACPOR", 0.5);
  for (const char* key : {"TOUGH_FRACPERMX", "TOUGH_FRACPERMY", "TOUGH_FRACPERMZ"})
    setDouble(m, key, 6e-15);
  setDouble(m, "TOUGH_FRACCWET", 2.1);
  setDouble(m, "TOUGH_FRACSPHT", 1000.0);
  setDouble(m, "TOUGH_COM", 0.0);
  setDouble(m, "TOUGH_EXPAN", 0.0);
  setDouble(m, "TOUGH_CDRY", paramstore::get<Kind::Double>(m, "TOUGH_CWET"));
  for (const char* key : {"TOUGH_TORTX", "TOUGH_GK", "TOUGH_XKD3", "TOUGH_XKD4"})
    setDouble(m, key, 0.0);
  setInt(m, "TOUGH_IRP", 1);
  const DoubleDefault rp[] = {{"TOUGH_RP1", 0.2}, {"TOUGH_RP2", 0.1}, {"TOUGH_RP3", 0.9},
                              {"TOUGH_RP4", 0.7}, {"TOUGH_RP5", 0.0}, {"TOUGH_RP6", 0.0},
                              {"TOUGH_RP7", 0.0}};
  for (const DoubleDefault& d : rp) setDouble(m, d.key, d.value);
  setInt(m, "TOUGH_ICP", icp);
  for (const char* key :
       {"TOUGH_CP1", "TOUGH_CP2", "TOUGH_CP3", "TOUGH_CP4", "TOUGH_CP5", "TOUGH_CP6", "TOUGH_CP7"})
    setDouble(m, key, 0.0);
  setInt(m, "TOUGH_ConDryEqWet", 1);
  setDouble(m, "TOUGH_FRACCOM", 0.0);
  setDouble(m, "TOUGH_FRACEXPAN", 0.0);
  setDouble(m, "TOUGH_FRACCDRY", paramstore::get<Kind::Double>(m, "TOUGH_FRACCWET"));
  for (const char* key : {"TOUGH_FRACTORTX", "TOUGH_FRACGK", "TOUGH_FRACXKD3", "TOUGH_FRACXKD4"})
    setDouble(m, key, 0.0);
  setInt(m, "TOUGH_FRACIRP", 0);
  for (const char* key : {"TOUGH_FRACRP1", "TOUGH_FRACRP2", "TOUGH_FRACRP3", "TOUGH_FRACRP4",
                          "TOUGH_FRACRP5", "TOUGH_FRACRP6", "TOUGH_FRACRP7"})
    setDouble(m, key, 0.0);
  setInt(m, "TOUGH_FRACICP", 0);
  for (const char* key : {"TOUGH_FRACCP1", "TOUGH_FRACCP2", "TOUGH_FRACCP3", "TOUGH_FRACCP4",
                          "TOUGH_FRACCP5", "TOUGH_FRACCP6", "TOUGH_FRACCP7"})
    setDouble(m, key, 0.0);
  setInt(m, "TOUGH_FRACConDryEqWet", 1);
  setDouble(m, "TOUGH_FOC", 0.0);
  setDouble(m, "TOUGH_FRACFOC", 0.0);
  for (const char* key :
       {"TOUGH_RPCUSTOM", "TOUGH_CPCUSTOM", "TOUGH_FRACRPCUSTOM", "TOUGH_FRACCPCUSTOM"})
    setInt(m, key, 0);
  initDouble(m, "TOUGH_Sicecr", 0.05);
  initDouble(m, "TOUGH_xpice", 3.0);
  initDouble(m, "TOUGH_FRACSicecr", 0.05);
  initDouble(m, "TOUGH_FRACxpice", 3.0);
}

// The global defaults up to TOUGH_PMX, kind by kind in the order of the table
// (the order of keys of different kinds does not matter: each is given only
// where the set lacks it).
constexpr StringDefault kGlobalStrings[] = {
    {"TOUGH_TITLE", "TOUGH2 Analysis"},
    {"TOUGH_OPROCS", "O0"},
    {"TOUGH_TYPE", "NONE"},
    {"TOUGH_EOSDescription", "EOS Description"},
    {"TOUGH_CellName", ""},
    {"TOUGH_MINCTYPE", "THRED"},
    {"TOUGH_DUAL", ""},
    {"TOUGH_WHERE", "OUT"},
};
constexpr DoubleDefault kGlobalDoubles[] = {
    {"TOUGH_GF", 9.81},
    {"TOUGH_REDLT", 4.0},
    {"TOUGH_SCALE", 1.0},
    {"TOUGH_TSTART", 0.0},
    {"TOUGH_TIMAX", 315360000.0},
    {"TOUGH_DELTEN", 100.0},
    {"TOUGH_DELTMX", 0.0},
    {"TOUGH_RE1", 1e-05},
    {"TOUGH_RE2", 1.0},
    {"TOUGH_U", 0.1},
    {"TOUGH_WUP", 1.0},
    {"TOUGH_WNR", 1.0},
    {"TOUGH_DFAC", 0.0},
    {"TOUGH_RITMAX", 0.1},
    {"TOUGH_CLOSUR", 1e-06},
    {"TOUGH_P0", 100000.0},
    {"TOUGH_T0", 25.0},
    {"TOUGH_BDENS", 1185.1},
    {"TOUGH_V1", 0.4819},
    {"TOUGH_V2", -0.2774},
    {"TOUGH_V3", 0.7814},
    {"TOUGH_BedT", 250.0},
    {"TOUGH_BedCP", 1000.0},
    {"TOUGH_BedK", 2.0},
    {"TOUGH_BedDens", 2500.0},
    {"TOUGH_GX", 0.0},
    {"TOUGH_EX", 0.0},
    {"TOUGH_HG", 0.0},
    {"TOUGH_TEXP", 1.8},
    {"TOUGH_BE", 0.0},
    {"TOUGH_DIFF0", 0.0},
    {"TOUGH_VolFactor", 1.0},
    {"TOUGH_ALPHAT", 0.0},
    {"TOUGH_ALPHAL", 0.0},
    {"TOUGH_XHALF3", 0.0},
    {"TOUGH_XMW3", 1.0},
    {"TOUGH_HCRN1", 1.0},
    {"TOUGH_XHALF4", 0.0},
    {"TOUGH_XMW4", 1.0},
    {"TOUGH_HCRN2", 1.0},
};
constexpr IntDefault kGlobalInts[] = {
    {"TOUGH_NOITE", 8},     {"TOUGH_KDATA", 2},        {"TOUGH_MCYC", 200},
    {"TOUGH_MSEC", 0},      {"TOUGH_MCYPR", 100},      {"TOUGH_MOP01", 0},
    {"TOUGH_MOP02", 0},     {"TOUGH_MOP03", 0},        {"TOUGH_MOP04", 0},
    {"TOUGH_MOP05", 0},     {"TOUGH_MOP06", 0},        {"TOUGH_MOP07", 0},
    {"TOUGH_MOP08", 1},     {"TOUGH_MOP09", 0},        {"TOUGH_MOP10", 0},
    {"TOUGH_MOP11", 0},     {"TOUGH_MOP12", 1},        {"TOUGH_MOP15", 0},
    {"TOUGH_MOP16", 3},     {"TOUGH_MOP17", 0},        {"TOUGH_MOP18", 0},
    {"TOUGH_MOP20", 0},     {"TOUGH_MOP21", 3},        {"TOUGH_MOP24", 0},
    {"TOUGH_AutoTstep", 1}, {"TOUGH_PrintVersion", 1}, {"TOUGH_LTAB", 0},
    {"TOUGH_ITAB", 0},      {"TOUGH_PrintCell", 0},    {"TOUGH_ITI", 0},
    {"TOUGH_ITE", 0},       {"TOUGH_FixedThermo", 0},  {"TOUGH_Active", 1},
    {"TOUGH_IE1", 6},       {"TOUGH_NGBINP1", 1},      {"TOUGH_NGBINP2", 1},
    {"TOUGH_NGBINP3", 1},   {"TOUGH_NFBL", 1},         {"TOUGH_NFBR", 1},
    {"TOUGH_NFBT", 1},      {"TOUGH_NFBB", 1},
};
// After TOUGH_PMX.
constexpr IntDefault kGlobalIntsAfter[] = {
    {"TOUGH_MINC", 0}, {"TOUGH_J", 1}, {"TOUGH_NVOL", 0}, {"TOUGH_NumWells", 0}};
constexpr DoubleDefault kGlobalDoublesAfter[] = {
    {"TOUGH_GravNX", 0.0}, {"TOUGH_GravNY", 0.0}, {"TOUGH_GravNZ", -1.0}};
constexpr DoubleDefault kGeothermalDoubles[] = {
    {"TOUGH_GceGselev", 0.0},    {"TOUGH_GceWtelev", 0.0}, {"TOUGH_GceTemp", 22.0},
    {"TOUGH_GcePatm", 101325.0}, {"TOUGH_GceX1", 0.0},     {"TOUGH_GceY1", 0.0},
    {"TOUGH_GceZ1", 0.0},        {"TOUGH_GceX2", 0.0},     {"TOUGH_GceY2", 0.0},
    {"TOUGH_GceZ2", 0.0},        {"TOUGH_GceX3", 0.0},     {"TOUGH_GceY3", 0.0},
    {"TOUGH_GceZ3", 0.0}};
constexpr IntDefault kGeothermalInts[] = {
    {"TOUGH_GceIunits", 0}, {"TOUGH_GceNcyl", 0}, {"TOUGH_GCeWtConstant", 1}};
constexpr const char* kCustomFlags[] = {"TOUGH_RPCUSTOM", "TOUGH_CPCUSTOM", "TOUGH_FRACRPCUSTOM",
                                        "TOUGH_FRACCPCUSTOM"};

// Progress and upgrade notes are info records of the log.
void printLine(const char* text) {
  logMessage(LogSeverity::info, text);
}

}  // namespace

// ToughDoc ---------------------------------------------------------------------

ToughDoc::ToughDoc() = default;

ToughDoc::~ToughDoc() {
  // A read left pending ends here without its upgrades.
  completeAfterRead_ = false;
  finishRead(true);
  deleteExtraCells(extraCells_, detachedCells_);
  // The materials and the grid go first, the values they point to after them.
  VandrileDoc::clear();
}

void ToughDoc::deleteExtraCells(std::vector<grid_ExtraCell*>& cells,
                                std::vector<grid_Cell*>& detached) {
  // Each with the set it owns (and that set with its material layer).
  for (grid_ExtraCell* cell : cells) delete cell;
  cells.clear();
  // A grid cell leaves its set to its grid: a detached one frees it here.
  for (grid_Cell* cell : detached) {
    delete cell->adoptAttributes(nullptr);
    delete cell;
  }
  detached.clear();
}

// Where a connection's end is neither a cell of the grid nor an extra cell,
// the stream made it from the file: a grid cell of a record that holds no
// grid (1007), or an extra cell the document does not list. A copy of a grid
// cell gives way to the grid's cell of its id; any other end stays as a
// detached cell (an extra cell among them with its own connections).
std::vector<grid_Cell*> ToughDoc::resolveConnectionEnds() {
  std::vector<grid_Cell*> copies;
  std::unordered_set<const grid_Cell*> known(extraCells_.begin(), extraCells_.end());
  std::unordered_map<grid_Cell*, grid_Cell*> endFor;
  auto inGrid = [this](const grid_Cell* cell) -> grid_Cell* {
    if (grid() == nullptr || dynamic_cast<const grid_ExtraCell*>(cell) != nullptr) return nullptr;
    return grid()->getCellById(cell->getId());
  };
  bool gridKnown = false;
  auto resolve = [&](grid_Cell* end, std::vector<grid_ExtraCell*>& pending) -> grid_Cell* {
    if (end == nullptr || known.count(end) != 0 || inGrid(end) == end) return end;
    auto found = endFor.find(end);
    if (found != endFor.end()) return found->second;
    // A cell of the grid whose id is not its place (a damaged file) is the
    // grid's all the same.
    if (!gridKnown && grid() != nullptr) {
      gridKnown = true;
      for (int id = 1; id <= grid()->getNumCells(); ++id) known.insert(grid()->getCellById(id));
      if (known.count(end) != 0) return end;
    }
    grid_Cell* cell = inGrid(end);
    if (cell != nullptr) {
      copies.push_back(end);
    } else {
      cell = end;
      detachedCells_.push_back(end);
      if (auto* extra = dynamic_cast<grid_ExtraCell*>(end)) pending.push_back(extra);
    }
    endFor.emplace(end, cell);
    return cell;
  };
  std::vector<grid_ExtraCell*> pending(extraCells_.begin(), extraCells_.end());
  while (!pending.empty()) {
    grid_ExtraCell* cell = pending.back();
    pending.pop_back();
    for (int k = 0; k < cell->getConnectionCount(); ++k) {
      grid_ConnectionEx* c = cell->getConnection(k);
      grid_Cell* first = resolve(c->getFirst(), pending);
      grid_Cell* second = resolve(c->getSecond(), pending);
      if (first != c->getFirst() || second != c->getSecond())
        c->init(c->getConnectionIndex(), first, second, c->getOrientation(), c->getArea(),
                c->getD1(), c->getD2(), c->getBetaX(), c->getSigmaX());
    }
  }
  return copies;
}

void ToughDoc::settleCellsBesideGrid(ReadOwners& owners) {
  if (!replaced_.pending) return;
  // Each extra cell and detached end owns its set, as one the document made
  // does: a set that a grid cell, a material or the model took is copied
  // for it. A copy of a grid cell, freed here, takes only what nobody took.
  const std::vector<grid_Cell*> copies = resolveConnectionEnds();
  for (grid_ExtraCell* cell : extraCells_) owners.ownSet(cell);
  for (grid_Cell* cell : detachedCells_) owners.ownSet(cell);
  for (grid_Cell* copy : copies) owners.dropSet(copy);
  for (grid_Cell* copy : copies) {
    delete copy->adoptAttributes(nullptr);
    delete copy;
  }
}

void ToughDoc::init() {
  VandrileDoc::init();
  initDefaults();
}

void ToughDoc::clear() {
  VandrileDoc::clear();
  deleteExtraCells(extraCells_, detachedCells_);
  extraCells_.shrink_to_fit();
}

void ToughDoc::appendExtraCell(grid_ExtraCell* cell) {
  extraCells_.push_back(cell);
}

grid_ExtraCell* ToughDoc::getExtraCell(int id) const {
  if (grid() == nullptr) return nullptr;
  const int64_t position = static_cast<int64_t>(id) - grid()->getNumCells() - 1;
  if (position < 0 || position >= static_cast<int64_t>(extraCells_.size())) return nullptr;
  return extraCells_[static_cast<size_t>(position)];
}

AttributeSet* ToughDoc::createMaterial() {
  const int number = materialCounter() + 1;
  if (number > kMaxMaterialNumber)
    throw std::length_error("a TOUGH document names at most " + std::to_string(kMaxMaterialNumber) +
                            " materials");
  const std::string name = (number <= 9 ? "ROCK" : "ROC") + std::to_string(number);
  auto* material = new AttributeSet();
  try {
    appendMaterial(material);
  } catch (...) {
    delete material;
    throw;
  }
  setMaterialCounter(number);
  const bool voc = dynamic_cast<T2VOC*>(module_) != nullptr || dynamic_cast<TMVOC*>(module_);
  material->beginMod();
  setString(material, "TOUGH_MATNAME", name.c_str());
  setMaterialDefaults(material, voc ? 9 : 8);
  material->endMod();
  return material;
}

namespace {

// The keys under which the document gives a global set the values of its
// defaults.
constexpr const char* kMadeKeys[] = {"TOUGH_PMX", "TOUGH_MaxZFace", "TOUGH_MinZFace"};

// A default value the global set owns from now on: it goes with that set
// (the model's), whichever read or delete frees it.
void giveMade(AttributeSet* set, const char* key, double value) {
  paramstore::give<Kind::Value>(set, key, std::make_unique<ValueConst>(value));
}

}  // namespace

bool ToughDoc::madeValue(const Value* value) const {
  const AttributeSet* g = getModelAttributes();
  if (g == nullptr || value == nullptr) return false;
  for (const char* key : kMadeKeys) {
    const auto* held = dynamic_cast<const Attr<Value*>*>(g->buffer().find(key));
    if (held != nullptr && held->owns() && held->value() == value) return true;
  }
  return false;
}

void ToughDoc::initDefaults() {
  AttributeSet* g = getModelAttributes();
  if (g == nullptr || module_ == nullptr) return;
  const bool hydrate = dynamic_cast<HYDRATE*>(module_) != nullptr;
  g->beginMod();
  for (const StringDefault& d : kGlobalStrings) initString(g, d.key, d.value);
  initString(g, "TOUGH_ZPROCS", module_->getNEQ() == 1 ? "Z0" : "Z1");
  for (const DoubleDefault& d : kGlobalDoubles) initDouble(g, d.key, d.value);
  for (const IntDefault& d : kGlobalInts) initInt(g, d.key, d.value);
  initInt(g, "TOUGH_MOP14", hydrate ? 1 : 0);
  initInt(g, "TOUGH_MOP19", hydrate ? 8 : 0);
  if (!g->isDefined(kMadeKeys[0])) giveMade(g, kMadeKeys[0], 1.0);
  for (const IntDefault& d : kGlobalIntsAfter) initInt(g, d.key, d.value);
  for (int i = 0; i < 3; ++i) initDouble(g, paramstore::IndexedKey("TOUGH_PAR", i).c_str(), 10.0);
  for (int i = 0; i < 36; ++i) initDouble(g, paramstore::IndexedKey("TOUGH_VOL", i).c_str(), 0.0);
  for (const DoubleDefault& d : kGlobalDoublesAfter) initDouble(g, d.key, d.value);
  g->endMod();
  for (uint64_t i = 0; i < materials().count(); ++i)
    for (const char* key : kCustomFlags) initInt(materials().at(i), key, 0);
  g->beginMod();
  for (const DoubleDefault& d : kGeothermalDoubles) initDouble(g, d.key, d.value);
  for (const IntDefault& d : kGeothermalInts) initInt(g, d.key, d.value);
  g->endMod();
}

bool ToughDoc::canAddComponentBC(int kind) {
  if (kind != 1 || grid() == nullptr || module_ == nullptr) return true;
  const int last = module_->getNumComponentNames() + 3;
  int total = 0;
  std::unique_ptr<grid_CellIter> cells(grid()->getCellIterator());
  for (cells->reset(); cells->isValid(); cells->advance()) {
    AttributeSet* set = cells->current()->getAttributes();
    if (set == nullptr) continue;
    for (int j = 0; j <= last; ++j)
      if (module_->isCompBCDefined(set, j) && ++total > kMaxComponentSources) return false;
  }
  return true;
}

int ToughDoc::write(db_ObjectStream& stream, int extra) {
  const int status = VandrileDoc::write(stream, extra);
  stream.writeRef(module_);
  stream.writeInt(static_cast<int32_t>(extraCells_.size()));
  for (grid_ExtraCell* cell : extraCells_) stream.writeRef(cell);
  return status;
}

// The base record, then the module (1002 on) and the extra cells (1005 on).
// Nothing of the document changes until the whole record is read.
int ToughDoc::read(db_ObjectStream& stream) {
  finishRead(true);
  const int status = VandrileDoc::read(stream);
  // The base installed its part: from here a failure must put the module and
  // the extra cells back as well (finishRead(false)).
  replaced_.pending = true;
  replaced_.module = module_;
  replaced_.extraCells = std::move(extraCells_);
  replaced_.detachedCells = std::move(detachedCells_);
  extraCells_.clear();
  detachedCells_.clear();
  if (version() >= 1002) {
    IEOS* module = nullptr;
    stream.readRefAs(module);
    module_ = module;
  }
  if (version() >= 1005) {
    int32_t count = 0;
    stream.readInt(count);
    stream.checkCount(count);
    extraCells_.reserve(static_cast<size_t>(count));
    std::unordered_set<grid_ExtraCell*> seen;
    for (int32_t i = 0; i < count; ++i) {
      // A plain reference, not an owning one: the cell's own connections
      // (and the sets of its sources) refer back to it. A read that fails
      // releases it with the rest of what the stream made.
      grid_ExtraCell* cell = nullptr;
      stream.readRefAs(cell);
      if (cell == nullptr) stream.damaged("a document with a null extra cell");
      if (!seen.insert(cell).second) stream.damaged("a document that lists an extra cell twice");
      extraCells_.push_back(cell);
    }
  }
  if (stream.failed()) stream.damaged("a document record that ends early");
  // The objects the record refers to are whole only when the stream has
  // closed: the upgrades wait for finishRead.
  completeAfterRead_ = true;
  return status;
}

void ToughDoc::finishRead(bool success) {
  // The base settles the owners of what was read, the extra cells' sets
  // with the grid's (settleCellsBesideGrid).
  VandrileDoc::finishRead(success);
  if (replaced_.pending) {
    Replaced replaced = std::move(replaced_);
    replaced_ = Replaced();
    if (success) {
      deleteExtraCells(replaced.extraCells, replaced.detachedCells);
    } else {
      // The stream has released the cells and the module it read.
      extraCells_ = std::move(replaced.extraCells);
      detachedCells_ = std::move(replaced.detachedCells);
      module_ = replaced.module;
    }
  }
  if (!completeAfterRead_) return;
  completeAfterRead_ = false;
  if (success) completeRead();
}

void ToughDoc::completeRead() {
  if (version() < 1003 && grid() != nullptr) upgradeGrid();
  if (module_ != nullptr) {
    if (T2React* react = module_->getT2React()) {
      settleReactOwners(*react);
      react->upgradeZones();
      react->initDefaults(react->getGlobals());
    }
  }
  initDefaults();
  ResModel* resModel = model();
  AttributeSet* g = getModelAttributes();
  if (g != nullptr) {
    nmt::Model::Box box;
    if (resModel->topModel() != nullptr) resModel->getBounds(box, true);
    // A model without geometry has an empty box: 0.0 stands in for its
    // inverted extremes.
    const bool valid = box.isValid();
    if (!g->isDefined(kMadeKeys[1])) giveMade(g, kMadeKeys[1], valid ? box.maxZ : 0.0);
    if (!g->isDefined(kMadeKeys[2])) giveMade(g, kMadeKeys[2], valid ? box.minZ : 0.0);
  }
  if (version() < 1004 && module_ != nullptr && grid() != nullptr) {
    printLine("Converting attribute sets to new EOS system");
    grid_AllCellIter cells(this);
    for (cells.reset(); cells.isValid(); cells.advance())
      if (AttributeSet* set = cells.currentAttributes()) module_->upgradeLegacyKeys(set);
    printLine("Done converting");
  }
  if (dynamic_cast<ECO2*>(module_) != nullptr) convertEco2();
  if (grid() == nullptr) {
    logMessage(LogSeverity::error, "Error! Grid is null.");
  }
}

// The TOUGHREACT model takes the sets its read listed. A file does not say
// who owns them, and a damaged one may name a set of the document there (a
// material, a region's or the global set, a cell's set or its material
// layer, an extra cell's): the model gets a copy of such a set. Only the
// model's own sets are looked up, so a model that lists none costs nothing.
void ToughDoc::settleReactOwners(T2React& react) {
  const std::unordered_set<const AttributeSet*> listed = react.unadoptedReadSets();
  std::unordered_set<const AttributeSet*> documents;
  auto note = [&](const AttributeSet* set) {
    if (set == nullptr || listed.count(set) == 0) return;
    documents.insert(set);
  };
  auto noteWithLayers = [&](AttributeSet* set) {
    note(set);
    if (set == nullptr) return;
    for (const char* key : {ToughConstants::KEY_Material, TetradConstants::KEY_Material})
      if (set->isDefined(key)) note(paramstore::get<paramstore::Kind::Set>(set, key));
  };
  if (!listed.empty()) {
    for (uint64_t i = 0; i < materials().count(); ++i) note(materials().at(i));
    note(getModelAttributes());
    if (model() != nullptr && model()->topModel() != nullptr)
      for (auto regions = nmt::overRegions(*model()->topModel()); regions.more(); regions.next())
        note(dynamic_cast<const AttributeSet*>(regions.item()->parameters));
    if (grid() != nullptr)
      for (int id = 1; id <= grid()->getNumCells(); ++id)
        noteWithLayers(grid()->getCellById(id)->getAttributes());
    for (grid_ExtraCell* cell : extraCells_) noteWithLayers(cell->getAttributes());
    for (grid_Cell* cell : detachedCells_) noteWithLayers(cell->getAttributes());
  }
  react.adoptRead([&](const AttributeSet* set) { return documents.count(set) != 0; });
}

// The rectilinear grid of an older record as a shifted-Z grid of the same
// cells: each column keeps the layers of the old grid, based where the old
// grid's bottom was (not at the model's lowest point, which would move a
// grid that started elsewhere), and each cell its set. The new grid takes
// the old one's cells over rather than copying them, so that the upgrade of
// a large grid holds one grid's cells, not two.
void ToughDoc::upgradeGrid() {
  grid_GridRect* old = grid();
  if (dynamic_cast<grid_GridShiftZ*>(old) != nullptr) return;
  if (old->getNumGridlines(0) < 2 || old->getNumGridlines(1) < 2 || old->getNumGridlines(2) < 2)
    return;
  printLine("Upgrading Grid to Shifted-Z");
  replaceGrid(new grid_GridShiftZ(*old));
  printLine("Grid Upgrade Complete");
}

// Each set an ECO2 filled is converted once: the global set, the materials,
// the regions' sets, then the cells' (grid and extra), each with the sets
// of its chain up to the root. A set shared by several of them, the root
// above all, goes only the first time: each conversion swaps variables 5
// and 6, so a second would swap them back.
void ToughDoc::convertEco2() {
  auto* legacy = dynamic_cast<ECO2*>(module_);
  AttributeSet* g = getModelAttributes();
  printLine("Upgrading ECO2 model...");
  AttributeSet scratch;
  auto converted = std::make_unique<ECO2N>(*legacy, g != nullptr ? g : &scratch);
  std::unordered_set<AttributeSet*> done;
  // A set and the sets above it; those above a set converted before were
  // converted with it.
  auto convert = [&](AttributeSet* set) {
    for (; set != nullptr && done.insert(set).second; set = set->getParent())
      converted->convertSet(set);
  };
  convert(g);
  for (uint64_t i = 0; i < materials().count(); ++i) convert(materials().at(i));
  if (model() != nullptr && model()->topModel() != nullptr)
    for (auto regions = nmt::overRegions(*model()->topModel()); regions.more(); regions.next())
      convert(dynamic_cast<AttributeSet*>(regions.item()->parameters));
  if (grid() != nullptr) {
    grid_AllCellIter cells(this);
    for (cells.reset(); cells.isValid(); cells.advance()) convert(cells.currentAttributes());
  }
  module_ = converted.release();
  delete legacy;
  logFormat(LogSeverity::info, "ECO2 converted to: %s", module_->className());
}

// grid_AllCellIter -------------------------------------------------------------

grid_AllCellIter::grid_AllCellIter(const ToughDoc* doc)
    : doc_(doc), gridIter_(doc->grid()->getCellIterator()) {
  reset();
}

grid_AllCellIter::~grid_AllCellIter() {
  delete gridIter_;
}

void grid_AllCellIter::reset() {
  gridIter_->reset();
  index_ = gridIter_->hasMore() ? -1 : 0;
}

bool grid_AllCellIter::hasMore() const {
  if (index_ < 0) return gridIter_->hasMore();
  return index_ < doc_->getExtraCellCount();
}

grid_Cell* grid_AllCellIter::next() {
  if (index_ < 0) {
    grid_Cell* cell = gridIter_->next();
    if (!gridIter_->hasMore()) index_ = 0;
    return cell;
  }
  if (index_ >= doc_->getExtraCellCount()) return nullptr;
  return doc_->extraCellAt(index_++);
}

int grid_AllCellIter::count() const {
  return doc_->getExtraCellCount() + gridIter_->count();
}

grid_Cell* grid_AllCellIter::cellAt(int position) const {
  const int inGrid = gridIter_->count();
  if (position < inGrid) return gridIter_->cellAt(position);
  const int extra = position - inGrid;
  if (extra >= doc_->getExtraCellCount()) return nullptr;
  return doc_->extraCellAt(extra);
}

grid_Cell* grid_AllCellIter::current() const {
  if (index_ < 0) return gridIter_->current();
  if (index_ >= doc_->getExtraCellCount()) return nullptr;
  return doc_->extraCellAt(index_);
}

int grid_AllCellIter::currentId() const {
  return current()->getId();
}
double grid_AllCellIter::currentX() const {
  return current()->getX1();
}
double grid_AllCellIter::currentY() const {
  return current()->getX2();
}
double grid_AllCellIter::currentZ() const {
  return current()->getX3();
}
double grid_AllCellIter::currentVolume() const {
  return current()->getVolume();
}
AttributeSet* grid_AllCellIter::currentAttributes() const {
  grid_Cell* cell = current();
  return cell == nullptr ? nullptr : cell->getAttributes();
}
