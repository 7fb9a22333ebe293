/*
 * Turns a TetradModel, a grid plus a global parameter set, into two texts: the main input file and
 * the INTERSIM file of grid arrays that the main file names. Both are driven by tables: kArrays
 * lists the grid arrays, and the constexpr Records list the main file's lines. CellSource supplies
 * the array values cell by cell, while Globals and MainSource supply the record values, with
 * defaults for what the document does not set. Each writer first calls dimensionsOf, which throws
 * on an unusable model. The file functions at the end write through ReplacingSink and commit only
 * after the text is complete.
 */
#include "tetrad/TetradFiles.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/os/ReplacingFile.h"
#include "grid/grid_Grid.h"
#include "objdb/AttributeSet.h"
#include "params/TetradConstants.h"
#include "tetrad/FieldWriter.h"
#include "tetrad/TetradDefaults.h"
#include "valuebase/Value.h"

namespace tetrad {

namespace C = TetradConstants;

namespace {

// Lookups that tell an absent key from a stored value: absent keys (and keys
// holding another kind) give the caller's fallback.
const Attribute* lookup(const AttributeSet* set, const char* key) {
  // A null set counts as one without the key, so a caller may pass on a missing material unchecked
  // and still end up with the fallback.
  return set == nullptr ? nullptr : set->getAttribute(key);
}

template <class T>
T read(const AttributeSet* set, const char* key, T fallback) {
  // The cast matches the stored type exactly and converts nothing: an int under a key read as
  // double gives the fallback. A stored null pointer is returned as it is, so readers of Value*
  // and AttributeSet* must expect null in either case.
  if (auto* typed = dynamic_cast<const Attr<T>*>(lookup(set, key))) return typed->value();
  return fallback;
}

// A value evaluated at a point; the fallback when there is no value or it is
// undefined there.
double evaluate(const Value* value, double x, double y, double z, double fallback) {
  // The result goes into a local, so whatever a failing getValue may have left there is dropped
  // and the plain fallback is returned.
  double out = fallback;
  if (value == nullptr || value->getValue(x, y, z, out) != 0) return fallback;
  return out;
}

// The form for curves of one variable, used for the relative permeability table, where x is the
// saturation.
double evaluateAt(const Value* value, double x, double fallback) {
  double out = fallback;
  if (value == nullptr || value->getValue(x, out) != 0) return fallback;
  return out;
}

// The number of cells along each axis, checked against the grid's cells.
struct Dimensions {
  int nx = 0, ny = 0, nz = 0;
  // The first factor is widened before multiplying, so the product is formed in 64 bits: 2000 x
  // 2000 x 1000 cells is 4,000,000,000, more than a 32-bit int holds.
  int64_t cells() const { return int64_t(nx) * ny * nz; }
};

// Both writers call this before they produce any text. The code after it uses the grid and the
// global set without checking them for null again.
Dimensions dimensionsOf(const TetradModel& model) {
  if (model.grid == nullptr) throw TetradFileError("the TETRAD document has no grid");
  if (model.globals == nullptr)
    throw TetradFileError("the TETRAD document has no model parameters");
  // Gridlines bound the cells, so an axis with 11 gridlines has 10 cells.
  Dimensions d{model.grid->getNumGridlines(0) - 1, model.grid->getNumGridlines(1) - 1,
               model.grid->getNumGridlines(2) - 1};
  // An axis with fewer than two gridlines fails the first tests. The last test rejects a grid
  // whose own cell count differs from the full nx x ny x nz block, since the arrays are written by
  // position and cannot skip a cell.
  if (d.nx < 1 || d.ny < 1 || d.nz < 1 || d.cells() != model.grid->getNumCells())
    throw TetradFileError("the TETRAD document's grid has no cells or lacks some");
  return d;
}

// INTERSIM -----------------------------------------------------------------

enum class Source { DX, DY, Top, Thickness, MaterialValue, CellValue, CellInt };
// Always arrays are in every file, Optional ones only when survey finds a value that differs from
// the default, and DualPorosity ones when the global dual porosity switch is not 0.
enum class When { Always, Optional, DualPorosity };

// One row of the array table: the heading the array gets, where its values come from and when it
// is written.
struct ArraySpec {
  const char* name;
  // Used in place of name when the model has dual porosity, so Porosity becomes Porma while Porfr
  // carries the fracture value.
  const char* dualPorosityName;  // null: the same name
  Source source;
  // Null for the geometry sources, which read the cell itself; CellSource tests for this before it
  // asks for a default.
  const char* key;  // the parameter, for the value sources
  When when;
};

// The order here is the order in the file. The four geometry rows are left out of the property
// count by the -4 in writeIntersim, so adding or removing a geometry row means changing that
// number too.
constexpr ArraySpec kArrays[] = {
    {"DX", nullptr, Source::DX, nullptr, When::Always},
    {"DY", nullptr, Source::DY, nullptr, When::Always},
    {"Top", nullptr, Source::Top, nullptr, When::Always},
    {"Thickness", nullptr, Source::Thickness, nullptr, When::Always},
    {"Porosity", "Porma", Source::MaterialValue, C::KEY_POR, When::Always},
    {"kX", "kXma", Source::MaterialValue, C::KEY_PERMX, When::Always},
    {"kY", "kYma", Source::MaterialValue, C::KEY_PERMY, When::Always},
    {"kZ", "kZma", Source::MaterialValue, C::KEY_PERMZ, When::Always},
    {"P", "Pma", Source::CellValue, C::KEY_P, When::Always},
    {"T", "Tma", Source::CellValue, C::KEY_T, When::Always},
    {"Sg", "Sgma", Source::CellValue, C::KEY_SG, When::Always},
    {"Refarea", nullptr, Source::CellInt, C::KEY_REFAREA, When::Optional},
    {"ActivBlks", nullptr, Source::CellInt, C::KEY_ACTIVE, When::Optional},
    {"Region", nullptr, Source::CellInt, C::KEY_REGION, When::Optional},
    {"Aqu", nullptr, Source::CellInt, C::KEY_AQU, When::Optional},
    {"Net", nullptr, Source::MaterialValue, C::KEY_NET, When::Optional},
    {"Fracspac", nullptr, Source::MaterialValue, C::KEY_FRACSPAC, When::DualPorosity},
    {"Porfr", nullptr, Source::MaterialValue, C::KEY_PORFR, When::DualPorosity},
    {"kXfr", nullptr, Source::MaterialValue, C::KEY_PERMXFR, When::DualPorosity},
    {"kYfr", nullptr, Source::MaterialValue, C::KEY_PERMYFR, When::DualPorosity},
    {"kZfr", nullptr, Source::MaterialValue, C::KEY_PERMZFR, When::DualPorosity},
    {"Fracwid", nullptr, Source::MaterialValue, C::KEY_FRACWID, When::DualPorosity},
    {"Pfr", nullptr, Source::CellValue, C::KEY_PFR, When::DualPorosity},
    {"Tfr", nullptr, Source::CellValue, C::KEY_TFR, When::DualPorosity},
    {"Sgfr", nullptr, Source::CellValue, C::KEY_SGFR, When::DualPorosity},
};
constexpr int kValuesPerLine = 5;

// What an array reads of a cell's parameters: the Value (or int) its set's
// chain gives. Two cell sets with the same shared contents and the same
// parent answer every lookup alike, so the answer for the last such pair is
// kept: most cells share their contents with their neighbours, and a grid of a
// million cells then costs a million comparisons instead of a million walks
// up the chain.
class CellSource {
 public:
  // Keeps references to the model and the table row, so both must outlive this object. The default
  // is looked up once here instead of once per cell.
  CellSource(const TetradModel& model, const ArraySpec& array)
      : model_(model),
        array_(array),
        fallback_(array.key == nullptr ? 0.0 : defaultNumber(array.key)) {}

  double fallback() const { return fallback_; }

  // Integers also travel as double, which holds every 32-bit int exactly; writeArray turns them
  // back before printing.
  double numberOf(const grid_CellXYZ& cell) {
    switch (array_.source) {
      case Source::DX:
        return cell.getDX();
      case Source::DY:
        return cell.getDY();
      case Source::Top:
        // X3 is taken as the cell's centre, with values growing downward: a centre at 105 and a
        // thickness of 10 give a top of 100.
        return cell.getX3() - 0.5 * cell.getDZ();
      case Source::Thickness:
        return cell.getDZ();
      case Source::MaterialValue:
      case Source::CellValue:
        resolve(cell);
        // Only the lookup is cached. The value is evaluated at each cell's own centre because it
        // may vary with position even where neighbouring cells share one parameter set.
        return evaluate(value_, cell.getX1(), cell.getX2(), cell.getX3(), fallback_);
      case Source::CellInt:
        resolve(cell);
        return integer_;
    }
    return fallback_;
  }

 private:
  // Finds the Value or int for the cell and keeps it in value_ or integer_, so numberOf must call
  // this before it reads either of them.
  void resolve(const grid_CellXYZ& cell) {
    // A cell without a set of its own reads the global set.
    const AttributeSet* set = cell.getAttributes();
    if (set == nullptr) set = model_.globals;
    const AttributeSetBuf* contents = &set->buffer();
    const AttributeSet* parent = set->getParent();
    // The comparison is by address, so the kept answer holds only as long as no parameter set
    // changes during the write. Each CellSource lives within one survey or one writeArray call.
    if (resolved_ && contents == contents_ && parent == parent_) return;
    contents_ = contents;
    parent_ = parent;
    resolved_ = true;
    if (array_.source == Source::CellInt) {
      integer_ = read<int>(set, array_.key, static_cast<int>(fallback_));
      return;
    }
    // A cell value is read from the cell's own chain, a material value from the set stored there
    // under Material. Without a material the holder is null, the value becomes null, and numberOf
    // prints the default.
    const AttributeSet* holder = set;
    if (array_.source == Source::MaterialValue)
      holder = read<AttributeSet*>(set, C::KEY_Material, nullptr);
    value_ = read<Value*>(holder, array_.key, nullptr);
  }

  const TetradModel& model_;
  const ArraySpec& array_;
  double fallback_;
  bool resolved_ = false;
  const AttributeSetBuf* contents_ = nullptr;
  const AttributeSet* parent_ = nullptr;
  const Value* value_ = nullptr;
  int integer_ = 0;
};

// The cell total checked in dimensionsOf does not prove that each index has a cell, so a gap found
// here ends the write with an error instead of shifting the later values.
const grid_CellXYZ& cellAt(const TetradModel& model, int i, int j, int k) {
  const grid_CellXYZ* cell = model.grid->getCellByIndex(i, j, k);
  if (cell == nullptr) throw TetradFileError("the TETRAD document's grid lacks a cell");
  return *cell;
}

// These arrays are written for the first layer only, the others for every layer: in a 10 x 5 x 3
// grid DX has 50 values and Thickness 150.
bool isLayerArray(const ArraySpec& array) {
  return array.source == Source::DX || array.source == Source::DY || array.source == Source::Top;
}

// Marks the optional arrays that some cell gives a value other than the
// default (a NaN counts as other).
void survey(const TetradModel& model, const Dimensions& d, bool (&written)[std::size(kArrays)]) {
  // Two parallel lists: sources[o] reads the array whose table index is optional[o]. Each array
  // keeps its own CellSource through the whole walk, so its cached lookup is of use from one cell
  // to the next.
  std::vector<size_t> optional;
  std::vector<CellSource> sources;
  for (size_t a = 0; a < std::size(kArrays); ++a) {
    // Dual porosity arrays start as not written here; writeIntersim switches them on afterwards.
    written[a] = kArrays[a].when == When::Always;
    if (kArrays[a].when == When::Optional) {
      optional.push_back(a);
      sources.emplace_back(model, kArrays[a]);
    }
  }
  // Counts the optional arrays not yet found to differ. Once it reaches 0 the walk stops before
  // the next layer; a grid with nothing but defaults is walked to the end.
  size_t open = optional.size();
  for (int k = 0; k < d.nz && open > 0; ++k) {
    for (int j = 0; j < d.ny; ++j) {
      for (int i = 0; i < d.nx; ++i) {
        const grid_CellXYZ& cell = cellAt(model, i, j, k);
        for (size_t o = 0; o < optional.size(); ++o) {
          if (written[optional[o]]) continue;
          if (!(sources[o].numberOf(cell) == sources[o].fallback())) {
            written[optional[o]] = true;
            --open;
          }
        }
      }
    }
  }
}

// Writes the name on a line of its own, then the values with i running fastest, then j, then k.
void writeArray(FieldWriter& out, const TetradModel& model, const Dimensions& d,
                const ArraySpec& array, bool dualPorosity) {
  out.text(dualPorosity && array.dualPorosityName != nullptr ? array.dualPorosityName : array.name);
  out.endLine();
  CellSource source(model, array);
  const int layers = isLayerArray(array) ? 1 : d.nz;
  int onLine = 0;
  for (int k = 0; k < layers; ++k) {
    for (int j = 0; j < d.ny; ++j) {
      for (int i = 0; i < d.nx; ++i) {
        const double value = source.numberOf(cellAt(model, i, j, k));
        if (array.source == Source::CellInt) {
          out.integer(static_cast<int64_t>(value), 10);
        } else {
          out.real15(value);
        }
        // Lines break after every fifth value regardless of rows and layers, so a row of 7 cells
        // runs on into the next line.
        if (++onLine == kValuesPerLine) {
          out.endLine();
          onLine = 0;
        }
      }
    }
  }
  // Closes a line that is partly filled: 12 values make lines of 5, 5 and 2. After 10 values the
  // loop has already ended the line, and no empty one is added.
  if (onLine != 0) out.endLine();
}

// Main input file -------------------------------------------------------------

// Reads the global set, each parameter falling back on its default.
class Globals {
 public:
  // Keeps the pointer, not a copy, so the set must outlive this object.
  explicit Globals(const AttributeSet* set) : set_(set) {}

  int integer(const char* key) const {
    return read<int>(set_, key, static_cast<int>(defaultNumber(key)));
  }
  double real(const char* key) const { return read<double>(set_, key, defaultNumber(key)); }
  // Reads the component's value under its indexed key. The default belongs to the plain key, so
  // all components without a stored value share it.
  double component(const char* key, int index) const {
    return read<double>(set_, paramstore::IndexedKey(key, index).c_str(), defaultNumber(key));
  }
  // Null when the key is absent; evaluateAt then uses the default its caller passes.
  const Value* value(const char* key) const { return read<Value*>(set_, key, nullptr); }
  util_String title() const {
    if (auto* typed = dynamic_cast<const Attr<util_String>*>(lookup(set_, C::KEY_Title)))
      return typed->value();
    return util_String("TETRAD Analysis");
  }

 private:
  const AttributeSet* set_;
};

// The records' parameters: the global set through Globals, except CRFILE,
// which is the name of the INTERSIM file written beside the main file.
class MainSource final : public records::ParamSource {
 public:
  // The name is only a view: its characters must stay alive until the records are written.
  MainSource(const Globals& g, std::string_view intersimName)
      : g_(g), intersimName_(intersimName) {}

  int64_t integer(const char* key, int) const override { return g_.integer(key); }
  double real(const char* key, int index) const override {
    // A negative index stands for a record that belongs to no component; from 0 on, the
    // component's own key is read.
    return index < 0 ? g_.real(key) : g_.component(key, index);
  }
  // The records read two texts: the INTERSIM file's name and the title.
  std::string text(const char* key) const override {
    // Every key other than CRFILE yields the title, so a record with a further text field needs
    // its own branch here.
    if (std::string_view(key) == C::KEY_CRFILE) return std::string(intersimName_);
    // The returned string is built from the temporary title before that title is destroyed.
    return g_.title().c_str();
  }

 private:
  const Globals& g_;
  std::string_view intersimName_;
};

constexpr char kStars[] = "'************************************************************'";

// The maker's lines of the banner, each centred in the 58 columns of its frame.
constexpr const char* kBannerLines[] = {
    "Vandrile",
    "Pre- and post-processor for subsurface flow simulation",
    "TETRAD main input file",
    "The grid arrays are in the INTERSIM file named below",
};
// No banner line may be longer than this: writeBanner subtracts the length in size_t, and a longer
// text would wrap round to a huge padding.
constexpr size_t kBannerWidth = 58;

using records::Record;
// Shorthands for the record tables, with the number giving the field's width in columns.
constexpr records::Field i10(const char* key) {
  return records::integer(key, 10);
}
constexpr records::Field i6(const char* key) {
  return records::integer(key, 6);
}
constexpr records::Field r10(const char* key) {
  return records::real(key);
}

// The records of the main file, in the file's order; the lines between them
// that depend on counts are written by writeMainInput.
constexpr Record kStartRecords[] = {
    {.keyword = "'NOMESS'"},
    {.heading = "'***** START OF RESERVOIR DATA ******************************'"},
    // The title is a comment of its own: one blank, then the text in quotes.
    {.heading = "'***** TITLE ************************************************'",
     .keyword = "'COMMENT'",
     .fields = {records::quoted(C::KEY_Title)}},
    {.heading = "'***** ANALYSIS TYPE ****************************************'",
     .columns = "'    ITYPE        NC       NCW       WT9     WT9RA'",
     .keyword = "'TYPE'    ",
     .fields = {i10(C::KEY_ITYPE), i10(C::KEY_NC), i10(C::KEY_NCW), r10(C::KEY_WT9),
                r10(C::KEY_WT9RA)}},
};

// NX, NY and NZ are given.
constexpr Record kDimensions = {
    .heading = "'***** DIMENSION CONTROL*************************************'",
    .columns = "'       NX        NY        NZ       NTM'",
    .keyword = "'DIMEN'   ",
    .fields = {records::given(10), records::given(10), records::given(10), i10(C::KEY_NTM)}};

// CRFILE is listed like any other parameter, but MainSource answers it with the name of the
// INTERSIM file. The constant 0 holds the place of the SPARE8 column, which no parameter fills.
constexpr Record kOutputRecords[] = {
    {.heading = "'***** INTERSIM FILE INPUT **********************************'",
     .columns = "'  IRA    CRFILE'",
     .keyword = "'ISREAD'  ",
     .fields = {i6(C::KEY_IRA), records::quoted(C::KEY_CRFILE)}},
    {.heading = "'***** UNITS ************************************************'",
     .columns = "'    IMETR     IPABS     ITABS     IRATEU'",
     .keyword = "'TYPE'    ",
     .fields = {i10(C::KEY_IMETR), i10(C::KEY_IPABS), i10(C::KEY_ITABS),
                records::intAsReal(C::KEY_IRATEU)}},
    {.heading = "'***** OUTPUT FILE CONTROLS *********************************'",
     .columns = "'      NPR      IOXZ    IFIELD     IOVER      IDBG'",
     .keyword = "'TYPE'    ",
     .fields = {i10(C::KEY_NPR), i10(C::KEY_IOXZ), i10(C::KEY_IFIELD),
                records::intAsReal(C::KEY_IOVER), records::intAsReal(C::KEY_IDBG)}},
    {.columns = "'    P    SW    SG    SO     W     Y     X     T  WELL AQUIF'",
     .keyword = "'OUTFUN'  ",
     .fields = {i6(C::KEY_OUTFUN_P), i6(C::KEY_OUTFUN_SW), i6(C::KEY_OUTFUN_SG),
                i6(C::KEY_OUTFUN_SO), i6(C::KEY_OUTFUN_W), i6(C::KEY_OUTFUN_Y), i6(C::KEY_OUTFUN_X),
                i6(C::KEY_OUTFUN_T), i6(C::KEY_OUTFUN_WELL), i6(C::KEY_OUTFUN_AQUIF)}},
    {.columns = "'IWELL IAQUIF IFPROD IFINJ MATRIX IFRAC MAFR SPARE8 ILEASE ISEP'",
     .keyword = "'OUTGEO'  ",
     .fields = {i6(C::KEY_IWELL), i6(C::KEY_IAQUIF), i6(C::KEY_IFPROD), i6(C::KEY_IFINJ),
                i6(C::KEY_MATRIX), i6(C::KEY_IFRAC), i6(C::KEY_MAFR), records::constant(0, 6),
                i6(C::KEY_ILEASE), i6(C::KEY_ISEP)}},
};

// Followed on its line by IORA, NRA times.
constexpr Record kOutputRegions = {
    .columns = "'  NRA IORA...'", .keyword = "'OUTREF'  ", .fields = {i6(C::KEY_NRA)}};

// The last two entries are bare headings that close the reservoir data and open the property data,
// so whatever writeMainInput writes after this table falls in the property section.
constexpr Record kNumericalRecords[] = {
    {.heading = "'***** NUMERICAL CONTROLS ***********************************'",
     .columns = "'NREPMX NRESMX DTMMX FLOWMX FLGMX DTMMUL ITSSUP'",
     .keyword = "'TMSTEP'  ",
     .fields = {i6(C::KEY_NREPMX), i6(C::KEY_NRESMX), r10(C::KEY_DTMMX), r10(C::KEY_FLOWMX),
                r10(C::KEY_FLGMX), r10(C::KEY_DTMMUL), i6(C::KEY_ITSSUP)}},
    {.columns = "'    ANORP     ANORS     ANORX     ANORT'",
     .keyword = "'NORM'    ",
     .fields = {r10(C::KEY_ANORP), r10(C::KEY_ANORS), r10(C::KEY_ANORX), r10(C::KEY_ANORT)}},
    {.columns = "'   NEWTMX      CTOL    DAMPMN'",
     .keyword = "'NEWT'    ",
     .fields = {i10(C::KEY_NEWTMX), r10(C::KEY_CTOL), r10(C::KEY_DAMPMN)}},
    {.columns = "'IXMBAL'", .keyword = "'EXMBAL'  ", .fields = {i6(C::KEY_IXMBAL)}},
    {.heading = "'***** COMPRESSIBILITY OF ROCK ******************************'",
     .columns = "'     CPOR      PPOR    CTEPOR      TPOR'",
     .keyword = "'COMP'    ",
     .fields = {r10(C::KEY_CPOR), r10(C::KEY_PPOR), r10(C::KEY_CTEPOR), r10(C::KEY_TPOR)}},
    {.heading = "'***** END OF RESERVOIR DATA ********************************'"},
    {.heading = "'***** START OF PROPERTY DATA *******************************'"},
};

// The values only for analysis type 4; the keyword line in every case.
constexpr Record kCo2AndSalt = {
    .heading = "'***** CO2 AND SALT PROPERTIES ******************************'",
    .columns = "'     ICCO2      ICSALT    ADJFAC'",
    .keyword = "'CO2SALT' ",
    .fields = {i10(C::KEY_ICCO2), i10(C::KEY_ICSALT), r10(C::KEY_ADJFAC)}};
// Built from the parts of the full record, so the heading, columns and keyword stay the same in
// both cases.
constexpr Record kCo2AndSaltKeyword = {
    .heading = kCo2AndSalt.heading, .columns = kCo2AndSalt.columns, .keyword = kCo2AndSalt.keyword};

// Followed by the sampled table of relative permeabilities.
constexpr Record kRelativePermeabilities = {
    .heading = "'***** RELATIVE PERMEABILITIES ******************************'",
    .columns = "'   ITABLE        NGWT    ISMGWT     AKPCW    PORPCW'",
    .keyword = "'RELGW  ' ",
    .fields = {i10(C::KEY_ITABLE), i10(C::KEY_NGWT), i10(C::KEY_ISMGWT), r10(C::KEY_AKPCW),
               r10(C::KEY_PORPCW)}};
// Written apart from the record because it heads the sampled rows, which come after the keyword
// line.
constexpr char kRelativePermeabilityColumns[] = "'       SW         RKW       RKG      PCGW'";

// Followed by an empty line of commas for each component.
constexpr Record kSpecificHeats = {
    .heading = "'***** ROCK AND LIQUID SPECIFIC HEATS ***********************'",
    .columns = "'     ASHR        BSHR      TSHR     DENRB'",
    .keyword = "'LIQSH  ' ",
    .fields = {r10(C::KEY_ASHR), r10(C::KEY_BSHR), r10(C::KEY_TSHR), r10(C::KEY_DENRB)}};

// Each followed by one row per component.
constexpr Record kLiquidConductivities = {
    .heading = "'***** ROCK AND LIQUID THERMAL CONDUCTIVITIES ***************'",
    .columns = "'     ATCR        BTCR      TTCR'",
    .keyword = "'LIQTCON' ",
    .fields = {r10(C::KEY_ATCR), r10(C::KEY_BTCR), r10(C::KEY_TTCR)}};
constexpr char kLiquidComponentColumns[] = "'    ATCLC       BTCLC     TTCLC'";
// The empty keyword leaves a row of values alone. The component index given to write reaches
// MainSource::real, which picks that component's keys.
constexpr Record kLiquidComponentRow = {
    .keyword = "", .fields = {r10(C::KEY_ATCLC), r10(C::KEY_BTCLC), r10(C::KEY_TTCLC)}};
constexpr Record kGasConductivities = {
    .heading = "'***** GAS THERMAL CONDUCTIVITIES ***************************'",
    .columns = "'    ATCGC       BTCGC     TTCGC'",
    .keyword = "'GASTCON' "};
constexpr Record kGasComponentRow = {
    .keyword = "", .fields = {r10(C::KEY_ATCGC), r10(C::KEY_BTCGC), r10(C::KEY_TTCGC)}};

// Given 1, the number of cells and 1; followed on its line by the mole
// fraction of each component. No blank line follows.
constexpr Record kMoleFractions = {
    .heading = "'***** WATER MOLE FRACTION MODIFICATION *********************'",
    .columns = "'   I1    I2    I3      W...'",
    .keyword = "'WMOD'    ",
    .fields = {records::given(6), records::given(6), records::given(6)}};

void writeBanner(FieldWriter& out) {
  out.comment(kStars);
  for (const char* line : kBannerLines) {
    const std::string_view text(line);
    // The text "Vandrile" has 8 characters, so it gets (58 - 8) / 2 = 25 blanks on the left and
    // the remaining 25 on the right. With an odd length the extra blank goes to the right.
    const size_t left = (kBannerWidth - text.size()) / 2;
    std::string framed = "'*";
    framed.append(left, ' ');
    framed.append(text);
    framed.append(kBannerWidth - text.size() - left, ' ');
    framed.append("*'");
    out.comment(framed);
  }
  out.comment(kStars);
  out.endLine();
}

// Samples the three curves at evenly spaced saturations from 0 to 1. The number of rows is the
// same NGWT that the record above the table prints, so the two agree.
void writeRelativePermeabilities(FieldWriter& out, const Globals& g) {
  const int rows = g.integer(C::KEY_NGWT);
  const Value* rkw = g.value(C::KEY_RKW);
  const Value* rkg = g.value(C::KEY_RKG);
  const Value* pcgw = g.value(C::KEY_PCGW);
  const double rkwDefault = defaultNumber(C::KEY_RKW);
  const double rkgDefault = defaultNumber(C::KEY_RKG);
  const double pcgwDefault = defaultNumber(C::KEY_PCGW);
  // With NGWT 5 the rows are at 0, 0.25, 0.5, 0.75 and 1. A single row is treated apart because 0
  // / 0 would give NaN, and a count of 0 or less writes no rows.
  for (int i = 0; i < rows; ++i) {
    // A single row samples SW 0.
    const double sw = rows == 1 ? 0.0 : double(i) / double(rows - 1);
    out.real10(sw);
    out.real10(evaluateAt(rkw, sw, rkwDefault));
    out.real10(evaluateAt(rkg, sw, rkgDefault));
    out.real10(evaluateAt(pcgw, sw, pcgwDefault));
    out.endLine();
  }
}

}  // namespace

// The result is a view into the given path, so it is valid only as long as that text. A path
// ending in a slash gives an empty name.
std::string_view fileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Replaces the extension of the file name, or adds one: runs/case.dat and runs/case both give
// runs/case.is. The dot is searched in the name alone, so v1.2/case becomes v1.2/case.is.
std::string intersimPathFor(std::string_view mainPath) {
  const std::string_view name = fileNameOf(mainPath);
  const size_t dot = name.rfind('.');
  const size_t folder = mainPath.size() - name.size();
  std::string result(mainPath.substr(0, folder));
  // A name that only starts with a dot has no extension to replace: .case becomes .case.is.
  if (dot == std::string_view::npos || dot == 0) {
    result.append(name);
    result.append(".is");
  } else {
    result.append(name.substr(0, dot + 1));
    result.append("is");
  }
  return result;
}

// The header states how many property arrays follow, so the survey and the dual porosity switch
// must settle the written flags before any text is produced.
void writeIntersim(TextSink& sink, const TetradModel& model) {
  const Dimensions d = dimensionsOf(model);
  bool written[std::size(kArrays)];
  survey(model, d, written);
  const Globals g(model.globals);
  const bool dualPorosity = g.integer(C::KEY_DualPorosity) != 0;
  // The switch alone decides: with dual porosity these arrays are written even if every value is
  // the default.
  if (dualPorosity) {
    for (size_t a = 0; a < std::size(kArrays); ++a)
      if (kArrays[a].when == When::DualPorosity) written[a] = true;
  }
  // The eleven Always arrays less the four geometry ones give 7. Net with a value of its own makes
  // it 8, and the nine dual porosity arrays alone would make it 16.
  int properties = -4;  // the geometry arrays are not counted
  for (bool w : written) properties += w ? 1 : 0;

  FieldWriter out(sink);
  out.text(g.title().c_str());
  out.endLine();
  out.integer(properties, 5);
  for (int flag : {1, 0, 0, 0, 0}) out.integer(flag, 5);
  out.endLine();
  for (int n : {d.nx, d.ny, d.nz}) {
    out.integer(n, 5);
    out.endLine();
  }
  // Uses the same flags as the count above, so the header and the arrays that follow it agree.
  for (size_t a = 0; a < std::size(kArrays); ++a) {
    if (written[a]) writeArray(out, model, d, kArrays[a], dualPorosity);
  }
  out.flush();
}

// Writes the records in the file's fixed order. The tables hold the lines that are the same for
// each model; the code between them adds those that depend on a count or on the analysis type.
void writeMainInput(TextSink& sink, const TetradModel& model, std::string_view intersimName) {
  const Dimensions d = dimensionsOf(model);
  const Globals g(model.globals);
  const MainSource source(g, intersimName);
  FieldWriter out(sink);

  writeBanner(out);
  out.writeEach(kStartRecords, source);
  // The three numbers fill the given fields of the record in order; NTM still comes from the
  // global set.
  out.write(kDimensions, source, {d.nx, d.ny, d.nz});
  out.endLine();
  out.writeEach(kOutputRecords, source);

  out.begin(kOutputRegions, source);
  const int outputRegion = g.integer(C::KEY_IORA);
  // The one IORA value is repeated: NRA 3 with IORA 2 continues the line with 2, 2, 2. With NRA 0
  // or less nothing follows the count.
  for (int r = g.integer(C::KEY_NRA); r > 0; --r) out.integer(outputRegion, 6);
  out.endLine();
  // The first endLine closes the OUTREF line, this one adds the blank line after it.
  out.endLine();

  out.writeEach(kNumericalRecords, source);
  out.write(g.integer(C::KEY_ITYPE) == 4 ? kCo2AndSalt : kCo2AndSaltKeyword, source);
  out.endLine();

  out.write(kRelativePermeabilities, source);
  out.comment(kRelativePermeabilityColumns);
  writeRelativePermeabilities(out, g);
  out.endLine();

  // The number of rows in the three component sections and of the mole fractions below. It is the
  // same NC that the analysis type record prints.
  const int components = g.integer(C::KEY_NC);
  out.write(kSpecificHeats, source);
  for (int c = 0; c < components; ++c) {
    out.text(",,,,,,");
    out.endLine();
  }
  out.endLine();

  out.write(kLiquidConductivities, source);
  out.comment(kLiquidComponentColumns);
  for (int c = 0; c < components; ++c) out.write(kLiquidComponentRow, source, {}, c);
  out.endLine();

  out.write(kGasConductivities, source);
  for (int c = 0; c < components; ++c) out.write(kGasComponentRow, source, {}, c);
  out.endLine();

  if (g.integer(C::KEY_NCW) > 1) {
    // Begin leaves the line open, so the fractions in the loop continue it.
    out.begin(kMoleFractions, source, {1, d.cells(), 1});
    // The stored mole fraction of each component; a missing one is the whole
    // water for the first component and none for the others.
    for (int c = 0; c < components; ++c) {
      // Read directly and not through Globals::component, which would give every component the
      // same default. With three components and none stored the line holds 1, 0 and 0.
      const double fallback = c == 0 ? 1.0 : 0.0;
      out.real10(
          read<double>(model.globals, paramstore::IndexedKey(C::KEY_W, c).c_str(), fallback));
    }
    out.endLine();
  }
  out.flush();
}

// Files ---------------------------------------------------------------------

namespace {

std::string failure(const std::string& path, const OsStatus& status) {
  return "Cannot write " + path + ": " + status.errorText();
}

// Writes into a file that replaces the target when committed.
class ReplacingSink final : public TextSink {
 public:
  // Creates the file at once, so a path that cannot be written is reported before any text is
  // produced.
  explicit ReplacingSink(const std::string& path) {
    OsResult<ReplacingFile> created = ReplacingFile::create(path);
    if (!created) throw TetradFileError(failure(path, created));
    file_ = std::move(created).value();
  }
  void put(const char* data, size_t count) override {
    // A failed write is thrown out through the FieldWriter and the writer function, so the commit
    // that would follow is not reached.
    const OsStatus status = file_.writeAll(data, count);
    if (!status) throw TetradFileError(failure(file_.target(), status));
  }
  // Has to be the last call, after the writer function has flushed its text.
  void commit() {
    const OsStatus status = file_.commit();
    if (!status) throw TetradFileError(failure(file_.target(), status));
  }

 private:
  ReplacingFile file_;
};

}  // namespace

// An error while the text is produced, such as a grid without cells, leaves before the commit, so
// the target is not replaced by a partial file.
void writeIntersimFile(const TetradModel& model, const std::string& path) {
  ReplacingSink sink(path);
  writeIntersim(sink, model);
  sink.commit();
}

void writeTetradFile(const TetradModel& model, const std::string& path) {
  const std::string intersimPath = intersimPathFor(path);
  // Happens when the main file's own extension is "is": case.is would lead to case.is again, and
  // the second commit would overwrite the first.
  if (intersimPath == path)
    throw TetradFileError("Cannot write " + path +
                          ": the main input file would replace its own INTERSIM file");
  // Both texts are complete before either file is committed, so an error in the main input also
  // keeps the INTERSIM file from being replaced.
  ReplacingSink intersim(intersimPath);
  writeIntersim(intersim, model);
  ReplacingSink main(path);
  // Only the name is passed, without the folder, as the two files lie side by side. The view
  // points into intersimPath, which lives until the function returns.
  writeMainInput(main, model, fileNameOf(intersimPath));
  // The INTERSIM file goes first: if its commit fails, the main file that refers to it is not put
  // in place.
  intersim.commit();
  main.commit();
}

}  // namespace tetrad
