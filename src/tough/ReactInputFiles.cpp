/*
 * Turns a T2React model and its document into two text files for the simulator: the chemical
 * system with its zones, and the run options with the zone numbers of each active cell. Each has a
 * stream form, which does the formatting, and a path form, which runs the stream form through
 * ReplacingBuffer and commits once the text is complete. Both files number zones by their position
 * in the model's lists, counted from 1, and the cell lines refer to zones by number alone, so the
 * lists must not be reordered between the two writes.
 */
#include "tough/ReactInputFiles.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/os/ReplacingFile.h"
#include "grid/grid_Cell.h"
#include "grid/grid_CellIter.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"
#include "react/ReactFormat.h"
#include "react/T2React.h"
#include "tough/ToughDoc.h"
#include "valuebase/NumberWriters.h"

namespace react {

namespace {

using paramstore::Kind;

// Macros, so that adjacent literals join into one key: T2_COMP "NAME" is "T2REACT_ChemComp_NAME".
// They are undefined again after their last use.
#define T2_COMP "T2REACT_ChemComp_"
#define T2_ZONE "T2REACT_Zone_"
#define T2_GLOBAL "T2REACT_ReactConstants_"

constexpr char kRule[] =
    "'------------------------------------------------------------------------------'";
// 78 dashes, the two single quotes around them and the terminating null that sizeof counts: 81.
static_assert(sizeof kRule == 78 + 2 + 1);

// Values a set (or the set itself) lacks read as 0, 0.0, "" or null.
int intOf(AttributeSet* set, const char* key) {
  return set == nullptr ? 0 : paramstore::get<Kind::Int>(set, key);
}
double doubleOf(AttributeSet* set, const char* key) {
  return set == nullptr ? 0.0 : paramstore::get<Kind::Double>(set, key);
}
std::string textOf(AttributeSet* set, const char* key) {
  // The text is copied through c_str, so the result does not depend on the store's string staying
  // alive.
  return set == nullptr ? std::string()
                        : std::string(paramstore::get<Kind::String>(set, key).c_str());
}
AttributeSet* setOf(AttributeSet* set, const char* key) {
  return set == nullptr ? nullptr : paramstore::get<Kind::Set>(set, key);
}

std::string nameOf(AttributeSet* component) {
  return textOf(component, T2_COMP "NAME");
}

// The name of an entry: that of the component its BASIS refers to, or of the
// component of its pair when it names none.
std::string entryName(AttributeSet* entry, AttributeSet* component) {
  // A null entry gives a null basis, so the name then falls back to the component's own.
  AttributeSet* basis = setOf(entry, T2_ZONE "BASIS");
  return nameOf(basis != nullptr ? basis : component);
}

std::string title(const VandrileDoc& doc) {
  return textOf(doc.getModelAttributes(), "TOUGH_TITLE");
}

using T = T2React;

// The chemical file ---------------------------------------------------------

class ChemicalWriter {
 public:
  // Keeps references to both arguments, so the stream and the model must outlive the writer;
  // writeChemicalFile uses it as a temporary within one statement.
  ChemicalWriter(std::ostream& out, const T2React& model) : out_(out), model_(model) {}

  // Emits the sections in a fixed order. A section shows its extent by a closing '*' line, by a
  // leading count or by both, so a loop and its terminator or count have to be changed together.
  void write(const std::string& title) {
    out_ << "# " << title << '\n';
    out_ << kRule << '\n';
    line("'DEFINITION OF THE GEOCHEMICAL SYSTEM'");
    line("'PRIMARY SPECIES'");
    names(T::COMP_PRIMARY, "primary species");
    // With the flag at 0 the heading and its closing '*' are both left out: the section is absent,
    // not empty.
    if (intOf(globals(), T2_GLOBAL "SEC_SPEC_FLAG") != 0) {
      line("'AQUEOUS COMPLEXES'");
      names(T::COMP_AQUEOUS, "aqueous complex");
    }
    minerals();
    line("'GASES'");
    names(T::COMP_GAS, "gas");
    line("'SURFACE COMPLEXES'");
    names(T::COMP_SURFACE, "surface complex");
    decay();
    cations();
    waterTypes();
    mineralZones();
    gasZones();
    permPorZones();
    surfaceZones();
    linearKdZones();
    cationZones();
    out_ << kRule << '\n';
    line("'end'");
  }

 private:
  AttributeSet* globals() const { return model_.getGlobals(); }
  const AttrList& comps(int kind) const { return model_.getChemComps(kind); }
  const AttrList& zones(int kind) const { return model_.getZones(kind); }

  void line(const char* text) { out_ << text << '\n'; }
  void rule(const char* header) {
    out_ << kRule << '\n';
    line(header);
  }
  void quoted(const std::string& name, const char* what) {
    reactLeft20(out_, reactQuote(name, what));
  }
  static constexpr const char* kIndent = "             ";  // 13 blanks

  void names(int kind, const char* what) {
    for (AttributeSet* comp : comps(kind)) {
      quoted(nameOf(comp), what);
      out_ << '\n';
    }
    // Written for an empty list too, so the section always has its end mark.
    line("'*'");
  }

  // Two passes over one list put the minerals with IKIN 0 ahead of the others, whatever their
  // order in the model: one that comes last there is still written before a kinetic one.
  void minerals() {
    line("'MINERALS'");
    for (AttributeSet* mineral : comps(T::COMP_MINERAL)) {
      if (intOf(mineral, T2_COMP "IKIN") != 0) continue;
      quoted(nameOf(mineral), "mineral");
      const char* keys[] = {T2_COMP "IKIN", T2_COMP "IDSPRE", T2_COMP "ISS", T2_COMP "M1"};
      for (int k = 0; k < 4; ++k) {
        reactWidthInt(out_, intOf(mineral, keys[k]), 5);
        if (k < 3) out_ << ' ';
      }
      out_ << '\n';
      line("0.0 0.0 0.0");
    }
    for (AttributeSet* mineral : comps(T::COMP_MINERAL)) {
      const int ikin = intOf(mineral, T2_COMP "IKIN");
      if (ikin == 0) continue;
      kineticMineral(mineral, ikin);
    }
    // The closing entry has the shape of a mineral's first line, a name and four integers.
    reactLeft20(out_, "'*'");
    line("0 0 0 0");
  }

  void sciSeries(AttributeSet* set, std::initializer_list<const char*> keys) {
    size_t n = 0;
    for (const char* key : keys) {
      reactSci(out_, doubleOf(set, key));
      // The blank goes between values and not after the last, so the caller decides what follows:
      // a blank before more fields, or the line end.
      if (++n < keys.size()) out_ << ' ';
    }
  }

  void plainSeries(AttributeSet* set, std::initializer_list<const char*> keys) {
    size_t n = 0;
    for (const char* key : keys) {
      reactPlain(out_, doubleOf(set, key));
      if (++n < keys.size()) out_ << ' ';
    }
  }

  // Writes a mineral's header line and then its rate data. IDSPRE picks the outer blocks: 1 gives
  // dissolution, 2 precipitation, 3 both. IDEP adds a line of PH and SLOPE values (1) or the
  // mechanisms (2) between them. With IDSPRE 3 and IDEP 2 the order is header, dissolution line,
  // mechanism count and lines, precipitation line, and the line of three values.
  void kineticMineral(AttributeSet* mineral, int ikin) {
    const int idspre = intOf(mineral, T2_COMP "IDSPRE");
    const int idep = intOf(mineral, T2_COMP "IDEP");
    quoted(nameOf(mineral), "mineral");
    reactPlain(out_, ikin);
    out_ << ' ';
    reactPlain(out_, idspre);
    out_ << ' ';
    reactPlain(out_, intOf(mineral, T2_COMP "ISS"));
    out_ << ' ';
    reactPlain(out_, intOf(mineral, T2_COMP "M1"));
    out_ << '\n';
    const bool dissolution = idspre == 1 || idspre == 3;
    const bool precipitation = idspre == 2 || idspre == 3;
    if (dissolution) {
      out_ << kIndent;
      reactSci(out_, doubleOf(mineral, T2_COMP "RFK"));
      out_ << ' ';
      reactInt(out_, idep);
      out_ << ' ';
      sciSeries(mineral, {T2_COMP "CK1", T2_COMP "CK2", T2_COMP "EA", T2_COMP "ACFDISS",
                          T2_COMP "BCFDISS", T2_COMP "CCFDISS"});
      out_ << '\n';
    }
    if (idep == 1) {
      plainSeries(mineral, {T2_COMP "PH1", T2_COMP "SLOPE1", T2_COMP "PH2", T2_COMP "SLOPE2"});
      out_ << '\n';
    }
    if (idep == 2) mechanisms(mineral);
    if (precipitation) {
      out_ << kIndent;
      reactSci(out_, doubleOf(mineral, T2_COMP "RKPREC"));
      out_ << ' ';
      reactInt(out_, intOf(mineral, T2_COMP "IDEPREC"));
      out_ << ' ';
      sciSeries(mineral, {T2_COMP "CK1PREC", T2_COMP "CK2PREC", T2_COMP "EAPREC", T2_COMP "ACFPREC",
                          T2_COMP "BCFPREC", T2_COMP "CCFPREC", T2_COMP "RNUCL"});
      out_ << ' ';
      // NPLAW is an integer in the model but goes out in the same real format as the seven values
      // before it.
      reactSci(out_, static_cast<double>(intOf(mineral, T2_COMP "NPLAW")));
      out_ << '\n';
      // The line is written either way: with SS_ENABLE at 0, three zeros take the place of the
      // values, so a precipitation block keeps its number of lines.
      if (intOf(mineral, T2_COMP "SS_ENABLE") == 0) {
        line("0.0 0.0 0.0");
      } else {
        plainSeries(mineral, {T2_COMP "SSQK0", T2_COMP "SSTK1", T2_COMP "SSTK2"});
        out_ << '\n';
      }
    }
  }

  // A null list is written as a count of 0 with no lines after it, the same text an empty list
  // gives.
  void mechanisms(AttributeSet* mineral) {
    const AttrList* list = model_.getAddMechs(mineral);
    out_ << kIndent;
    reactInt(out_, list == nullptr ? 0 : static_cast<int>(list->size()));
    out_ << '\n';
    if (list == nullptr) return;
    for (AttributeSet* mechanism : *list) {
      out_ << kIndent;
      reactSci(out_, doubleOf(mechanism, T2_COMP "RKDS"));
      out_ << ' ';
      reactSci(out_, doubleOf(mechanism, T2_COMP "EADS"));
      out_ << ' ';
      const int species = intOf(mechanism, T2_COMP "NSPDS");
      reactInt(out_, species);
      // The simulator reads five species at most.
      for (int k = 1; k <= std::min(species, 5); ++k) {
        // The index is part of the key and starts at 1: the second species is read from the keys
        // ending in NADIS2 and EXPDSP2.
        const std::string n = std::to_string(k);
        out_ << ' '
             << reactQuote(textOf(mechanism, (T2_COMP "NADIS" + n).c_str()),
                           "the mechanism species name")
             << ' ';
        reactSci(out_, doubleOf(mechanism, (T2_COMP "EXPDSP" + n).c_str()));
      }
      out_ << '\n';
    }
  }

  void decay() {
    line("'SPECIES W/ Kd and DECAY        decay constant(1/s)'");
    for (AttributeSet* species : comps(T::COMP_PRIMARY)) {
      if (intOf(species, T2_COMP "KD_ENABLE") != 1) continue;
      quoted(nameOf(species), "primary species");
      reactPlain(out_, doubleOf(species, T2_COMP "DECAYC"));
      out_ << '\n';
    }
    // The closing line keeps the shape of an entry, a name and one number.
    reactLeft20(out_, "'*'");
    line("0.0");
  }

  void cations() {
    line("'EXCHANGEABLE CATIONS'");
    line("'                    master     convention     ex. coef.'");
    // IEX belongs to the globals, so its column repeats one value on each line, while IMS and EKX
    // are the species' own.
    const int iex = intOf(globals(), T2_GLOBAL "IEX");
    for (AttributeSet* species : comps(T::COMP_PRIMARY)) {
      if (intOf(species, T2_COMP "CATXG_ENABLE") != 1) continue;
      quoted(nameOf(species), "primary species");
      const int ims = intOf(species, T2_COMP "IMS");
      reactWidthInt(out_, ims, 5);
      out_ << ' ';
      reactWidthInt(out_, iex, 14);
      out_ << "     ";
      // The master species' coefficient is 1 by definition.
      reactSci(out_, ims == 1 ? 1.0 : doubleOf(species, T2_COMP "EKX"));
      out_ << '\n';
    }
    reactLeft20(out_, "'*'");
    reactWidthInt(out_, 0, 5);
    out_ << ' ';
    // Width 12 and seven blanks take the same 19 columns as width 14 and five blanks above, so the
    // last number still lines up with its column.
    reactWidthInt(out_, 0, 12);
    out_ << "       ";
    reactSci(out_, 0.0);
    out_ << '\n';
  }

  // Both counts come before the two lists. Initial and boundary waters are numbered separately,
  // each from 1, and a cell line in the solute file has a column for each kind.
  void waterTypes() {
    rule("'INITIAL AND BOUNDARY WATER TYPES'");
    const int initial = static_cast<int>(zones(T::ZONE_INIT_WATER).size());
    const int boundary = static_cast<int>(zones(T::ZONE_BC_WATER).size());
    reactWidthInt(out_, initial, 5, Adjust::Left);
    out_ << ' ';
    reactWidthInt(out_, boundary, 5, Adjust::Left);
    out_ << ' ';
    line("! NIWTYPE NBWTYPE");
    waterZones(T::ZONE_INIT_WATER,
               "'                     icon   guess       ctot   nameq   qksat'");
    waterZones(T::ZONE_BC_WATER,
               "'                     icon   guess       ctot         constrain'");
  }

  // Writes one block per zone: its number and TC2, the header, a line per primary species and a
  // closing line. Each primary species gets its line whether or not the zone says anything about
  // it; with a null entry the numbers read as 0 and NAMEQ as empty. The two kinds differ only in
  // the header text, their columns are the same.
  void waterZones(int kind, const char* header) {
    int number = 0;
    for (AttributeSet* zone : zones(kind)) {
      reactWidthInt(out_, ++number, 5, Adjust::Left);
      out_ << ' ';
      reactSci(out_, doubleOf(zone, T2_ZONE "TC2"), Adjust::Left);
      line("     0.0");
      line(header);
      for (AttributeSet* species : comps(T::COMP_PRIMARY)) {
        AttributeSet* entry = model_.getMapEntry(zone, species);
        quoted(entryName(entry, species), "primary species");
        reactInt(out_, intOf(entry, T2_ZONE "ICON"));
        out_ << ' ';
        reactSci(out_, doubleOf(entry, T2_ZONE "CGUESS"));
        out_ << ' ';
        reactSci(out_, doubleOf(entry, T2_ZONE "CTOT"));
        out_ << ' ';
        const std::string nameq = textOf(entry, T2_ZONE "NAMEQ");
        // An empty name becomes a quoted blank, so the field stays in place and QKSAT keeps its
        // position on the line.
        out_ << (nameq.empty() ? std::string("' '") : reactQuote(nameq, "the NAMEQ mineral name"))
             << ' ';
        reactSci(out_, doubleOf(entry, T2_ZONE "QKSAT"));
        out_ << '\n';
      }
      reactLeft20(out_, "'*'");
      reactInt(out_, 0);
      out_ << ' ';
      reactSci(out_, 0.0);
      out_ << ' ';
      reactSci(out_, 0.0);
      // The closing line fills the same six fields as a species line: the '*', an integer, two
      // reals, a quoted blank and a final 0.
      out_ << ' ' << "' '"
           << "     "
           << "0" << '\n';
    }
  }

  static constexpr const char* kMineralEnd = "'*'               0.0          0";

  void mineralZones() {
    rule("'INITIAL MINERAL ZONES'");
    const AttrList& list = zones(T::ZONE_MINERAL);
    // Without zones the count is still 1, and the block below supplies one zone that holds only
    // the closing line, so count and blocks agree.
    reactPlain(out_, std::max<int>(1, static_cast<int>(list.size())));
    out_ << '\n';
    if (list.empty()) {
      line("1");
      line("'mineral         vol.frac.'");
      line(kMineralEnd);
      return;
    }
    int number = 0;
    for (AttributeSet* zone : list) {
      reactPlain(out_, ++number);
      out_ << '\n';
      line("'mineral          vol.frac.     msw33'");
      for (AttributeSet* mineral : comps(T::COMP_MINERAL)) {
        AttributeSet* entry = model_.getMapEntry(zone, mineral);
        quoted(entryName(entry, mineral), "mineral");
        reactSci(out_, doubleOf(entry, T2_ZONE "VOL"));
        out_ << "   ";
        const int ikin = intOf(mineral, T2_COMP "IKIN");
        reactInt(out_, ikin);
        out_ << '\n';
        // IKIN comes from the mineral and not from the zone's entry, so a mineral has this second
        // line in all zones or in none. The value just written at the end of the first line tells
        // which case it is.
        if (ikin == 1) {
          reactSci(out_, doubleOf(entry, T2_ZONE "RAD"));
          out_ << "   ";
          reactSci(out_, doubleOf(entry, T2_ZONE "AMIN"));
          out_ << "   ";
          reactInt(out_, intOf(entry, T2_ZONE "IMFLG"));
          out_ << '\n';
        }
      }
      line(kMineralEnd);
    }
  }

  void gasZones() {
    rule("INITIAL GAS ZONES");
    const AttrList& list = zones(T::ZONE_GAS);
    reactWidthInt(out_, std::max<int>(1, static_cast<int>(list.size())), 4, Adjust::Left);
    line("  ! number of gas zones");
    // This text is a complete zone numbered 1 with no gas in it, to go with the count of 1 above.
    if (list.empty()) {
      line("1                    ! IGTYPE");
      line("'gas      partial pressure'");
      line("'*'                0.0");
      return;
    }
    int number = 0;
    for (AttributeSet* zone : list) {
      reactPlain(out_, ++number);
      line("              ! IGTYPE");
      line("'gas      partial pressure'");
      for (AttributeSet* gas : comps(T::COMP_GAS)) {
        AttributeSet* entry = model_.getMapEntry(zone, gas);
        quoted(entryName(entry, gas), "gas");
        reactSci(out_, doubleOf(entry, T2_ZONE "VOLG"));
        out_ << '\n';
      }
      reactLeft20(out_, "'*'");
      reactFixed(out_, 0.0);
      out_ << '\n';
    }
  }

  void permPorZones() {
    rule("'PERMEABILITY-POROSITY ZONES'");
    const AttrList& list = zones(T::ZONE_PERM_POR);
    reactPlain(out_, std::max<int>(1, static_cast<int>(list.size())));
    out_ << '\n';
    if (list.empty()) {
      line("1");
      line("'perm law   a-par         b-par tcwM1'");
      line(" 1          0.0000E+00    0.0000E+00");
      return;
    }
    int number = 0;
    for (AttributeSet* zone : list) {
      reactPlain(out_, ++number);
      out_ << '\n';
      line("'perm law     a-par     b-par'");
      const int law = intOf(zone, T2_ZONE "IPPTYP");
      reactWidthInt(out_, law, 5, Adjust::Left);
      // Laws 1 and 3 take no parameters.
      const bool parameters = !(law == 1 || law == 3);
      // Parameters still stored from another law are not written: with law 3 and APPPAR at 2.5 the
      // column shows 0.
      reactSci(out_, parameters ? doubleOf(zone, T2_ZONE "APPPAR") : 0.0, Adjust::Left);
      out_ << ' ';
      reactSci(out_, parameters ? doubleOf(zone, T2_ZONE "BPPPAR") : 0.0, Adjust::Left);
      out_ << '\n';
    }
  }

  void surfaceZones() {
    rule("'INITIAL SURFACE ADSORPTION ZONES'");
    reactPlain(out_, static_cast<int>(zones(T::ZONE_SURFACE).size()));
    out_ << '\n';
    line("'zone       ad.surf.(m2/kg)  total ad.sites (mol/l)'");
  }

  void linearKdZones() {
    static constexpr const char* kHeader =
        "'species   solid-density(Sden,kg/dm**3)  Kd(l/kg=mass/kg solid / mass/l'";
    rule("'INITIAL LINEAR EQUILIBRIUM Kd ZONES'");
    const AttrList& list = zones(T::ZONE_LINEARKD);
    reactPlain(out_, std::max<int>(1, static_cast<int>(list.size())));
    out_ << '\n';
    // There is no return here, unlike in the sections above: the loop does nothing for an empty
    // list, and the closing line has to follow the header in this case too.
    if (list.empty()) {
      reactWidthInt(out_, 1, 4, Adjust::Left);
      line("  ! zone ID");
      line(kHeader);
    }
    int number = 0;
    for (AttributeSet* zone : list) {
      reactWidthInt(out_, ++number, 4, Adjust::Left);
      line("  ! zone ID");
      line(kHeader);
      for (AttributeSet* species : comps(T::COMP_PRIMARY)) {
        if (intOf(species, T2_COMP "KD_ENABLE") == 0) continue;
        AttributeSet* entry = model_.getMapEntry(zone, species);
        const double density = doubleOf(entry, T2_ZONE "SDEN2");
        const double kd = doubleOf(entry, T2_ZONE "VKD2");
        // Two zeros, which is also what a null entry reads as, count as no data and give no line.
        // One nonzero value is enough: density 0 with a Kd of 0.5 is written.
        if (density == 0.0 && kd == 0.0) continue;
        quoted(entryName(entry, species), "primary species");
        reactSci(out_, density);
        out_ << "        ";
        reactSci(out_, kd);
        out_ << '\n';
      }
    }
    line("'*'             0.0             0.0");
  }

  void cationZones() {
    rule("'INITIAL ZONES OF CATION EXCHANGE'");
    const AttrList& list = zones(T::ZONE_CATION);
    reactWidthInt(out_, static_cast<int>(list.size()), 4, Adjust::Left);
    line("  ! number of exchange zones");
    line("'zone          ex. capacity'");
    int number = 0;
    for (AttributeSet* zone : list) {
      reactPlain(out_, ++number);
      out_ << "          ";
      reactPlain(out_, doubleOf(zone, T2_ZONE "CEC"));
      out_ << '\n';
    }
  }

  std::ostream& out_;
  const T2React& model_;
};

// The solute file ------------------------------------------------------------

// The zone kinds of a cell's line, in the order the line holds them after its
// three leading numbers; -1 stands for the surface adsorption column, which
// is written as 0.
constexpr std::array<int, 8> kCellZoneColumns = {
    T::ZONE_INIT_WATER, T::ZONE_BC_WATER, T::ZONE_MINERAL,  T::ZONE_GAS, -1,
    T::ZONE_CATION,     T::ZONE_PERM_POR, T::ZONE_LINEARKD,
};
// Indexed by zone kind, so the entries must follow the numeric order of the T2React constants,
// which is not the column order above. Swapping two would read a cell's zone under another kind's
// key, and the search in that kind's list would then miss it.
constexpr std::array<const char*, T::kNumZoneKinds> kZoneKeys = {
    T2_GLOBAL "ZONE_INIT_WATER", T2_GLOBAL "ZONE_BC_WATER", T2_GLOBAL "ZONE_MINERAL",
    T2_GLOBAL "ZONE_GAS",        T2_GLOBAL "ZONE_PERM_POR", T2_GLOBAL "ZONE_SURFACE",
    T2_GLOBAL "ZONE_LINEARKD",   T2_GLOBAL "ZONE_CATION",
};

// An active cell as the solute file lists it. The set is the cell's own, borrowed and not freed
// here, and null when the cell has none.
struct ListedCell {
  int id;
  AttributeSet* set;
};

// The range is tested before any output, so a refused identifier leaves no digits in the stream.
// The exception passes through writeFile ahead of its commit.
void writeCellId(std::ostream& out, int id) {
  if (id < kMinToughInt || id > kMaxToughInt) {
    throw std::out_of_range("cell " + std::to_string(id) +
                            " has an identifier wider than the five columns the simulator reads");
  }
  writeToughInt(out, id);
}

// Values one per field, a line end after every `perLine` and one after the
// last (so an empty list, or a full last line, ends with an empty line).
template <class Write>
void writeList(std::ostream& out, const std::vector<int>& values, size_t perLine, Write write) {
  for (size_t i = 0; i < values.size(); ++i) {
    write(out, values[i]);
    // i + 1 is the number of values written so far: with perLine 15 the break follows i = 14, and
    // 16 values give lines of 15 and 1.
    if ((i + 1) % perLine == 0) out << '\n';
  }
  out << '\n';
}

// Positions count from 1 over the whole list, selected or not: IWCOM flags of 0, 1, 1 give 2 and
// 3.
std::vector<int> selectedPositions(const AttrList& list) {
  std::vector<int> positions;
  for (size_t i = 0; i < list.size(); ++i)
    if (intOf(list[i], T2_GLOBAL "IWCOM") != 0) positions.push_back(static_cast<int>(i) + 1);
  return positions;
}

constexpr char kActive[] = "TOUGH_Active";

// Collects the active cells in the order of the file, first as the grid's iterator yields them and
// then the extra cells. The printing list of record 8 and the zone lines of record 12 both come
// from this one result, so a cell left out here appears in neither.
std::vector<ListedCell> listedCells(const ToughDoc& doc) {
  const grid_GridRect* grid = doc.grid();
  if (grid == nullptr) throw ReactFileError("the document has no grid for the solute file to list");
  std::vector<ListedCell> cells;
  cells.reserve(static_cast<size_t>(grid->getNumCells()));
  // A cell whose chain does not say whether it is active takes the global
  // set's word (active in a new document).
  AttributeSet* globals = doc.getModelAttributes();
  const int activeByDefault = intOf(globals, kActive);
  auto consider = [&](grid_Cell* cell) {
    if (cell == nullptr) return;
    AttributeSet* set = cell->getAttributes();
    // Presence is tested apart from the value, since intOf reads a missing attribute as 0, which
    // could not be told from a cell that says it is inactive.
    const bool said = set != nullptr && set->getAttribute(kActive) != nullptr;
    if ((said ? intOf(set, kActive) : activeByDefault) != 0) cells.push_back({cell->getId(), set});
  };
  // The iterator is owned here, so it is freed on return and also if collecting a cell throws.
  std::unique_ptr<grid_CellIter> iter(grid->getCellIterator());
  while (iter->hasMore()) consider(iter->next());
  // Extra cells are numbered on from the grid's own: with 100 grid cells the first extra one is
  // asked for as 101.
  const int first = grid->getNumCells() + 1;
  for (int e = 0; e < doc.getExtraCellCount(); ++e) consider(doc.getExtraCell(first + e));
  return cells;
}

}  // namespace

void writeChemicalFile(std::ostream& out, const T2React& model, const VandrileDoc& doc) {
  ChemicalWriter(out, model).write(title(doc));
}

// Writes the numbered records in order. The cells and the three selections are gathered before the
// first character goes out, because record 7 states the lengths of lists that follow only in
// records 8 to 10. A document without a grid therefore throws with nothing written.
void writeSoluteFile(std::ostream& out, const T2React& model, const ToughDoc& doc) {
  AttributeSet* g = model.getGlobals();
  // The key is built at run time because a variable tail cannot join the macro's literal. The
  // temporary string lives until the call has returned, so its c_str stays valid for the lookup.
  auto gInt = [&](const char* tail) { return intOf(g, (std::string(T2_GLOBAL) + tail).c_str()); };
  auto gDouble = [&](const char* tail) {
    return doubleOf(g, (std::string(T2_GLOBAL) + tail).c_str());
  };
  auto gText = [&](const char* tail) { return textOf(g, (std::string(T2_GLOBAL) + tail).c_str()); };

  const std::vector<ListedCell> cells = listedCells(doc);
  std::vector<int> printedCells;
  // Only the cell's own set is asked, with no global fallback as for the active flag: a cell
  // without a set is not printed.
  for (const ListedCell& cell : cells)
    if (intOf(cell.set, T2_GLOBAL "IWCOM") != 0) printedCells.push_back(cell.id);
  const std::vector<int> printedSpecies = selectedPositions(model.getChemComps(T::COMP_PRIMARY));
  const std::vector<int> printedMinerals = selectedPositions(model.getChemComps(T::COMP_MINERAL));

  out << '\'' << title(doc) << "'\n";
  out << "RECORD 2: Option Variables for Reactive Geochemical Transport (1)\n";
  // Keys stand in column order. Nothing on the line names a value, so moving a key here shifts the
  // data without any error.
  for (const char* key : {"ISPIA", "INIBOUND", "ISOLVC"}) reactInt(out, gInt(key));
  // With the flag at 0 the column shows 0 whatever RCOUR still holds.
  reactFixed(out, gInt("RCOUR_FLAG") != 0 ? gDouble("RCOUR") : 0.0);
  for (const char* key : {"NGAS1", "ICHDUMP", "KCPL", "ICO2H20", "NUMDR"}) reactInt(out, gInt(key));
  out << '\n';

  out << "RECORD 3: Option Variables for Reactive Geochemical Transport (2)\n";
  for (const char* key : {"SL1MIN", "D1MIN", "STIMAX", "CNFACT"}) reactSci(out, gDouble(key));
  out << '\n';

  out << "RECORD 4: Thermodynamic DB and Output File Names\n";
  // The database name is fixed, while the five output names come from the model's globals. The
  // order of the rows is the order of the lines.
  const std::pair<std::string, const char*> names[] = {
      {"thermodb.txt", "! Thermodynamic Database"},
      {gText("OUT_ITER"), "! Iteration Information"},
      {gText("OUT_PLOT"), "! Aqueous Concentrations (Tecplot Format)"},
      {gText("OUT_SOLID"), "! Mineral Data (Tecplot Format)"},
      {gText("OUT_GAS"), "! Gas Data (Tecplot Format)"},
      {gText("OUT_TIME"), "! Concentrations at Specific Elements Over Time"},
  };
  for (const auto& [name, comment] : names) {
    reactLeft20(out, name);
    out << comment << '\n';
  }

  out << "RECORD 5: Weighting Parameters\n";
  for (const char* key : {"WTIME", "WUPC", "DIFUN", "DIFUNG"}) reactSci(out, gDouble(key));
  out << '\n';

  out << "RECORD 6: Data related to Convergence Criteria\n";
  reactInt(out, gInt("MAXITPTR"));
  reactSci(out, gDouble("TOLTR"));
  reactInt(out, gInt("MAXITPCH"));
  reactSci(out, gDouble("TOLCH"));
  reactInt(out, gInt("MAXITPAD"));
  for (const char* key : {"TOLAD", "TOLDC", "TOLDR"}) reactSci(out, gDouble(key));
  out << '\n';

  out << "RECORD 7: Writing Control Variables\n";
  reactInt(out, gInt("NWTI"));
  // These three counts have to equal the lengths of the lists in records 8, 9 and 10, so both are
  // taken from the same vectors.
  reactInt(out, static_cast<int>(printedCells.size()));
  reactInt(out, static_cast<int>(printedSpecies.size()));
  reactInt(out, static_cast<int>(printedMinerals.size()));
  for (const char* key : {"IWCOMT", "ICONFLAG", "MINFLAG"}) reactInt(out, gInt(key));
  out << '\n';

  out << "RECORD 8: List of Grid Blocks for Printing Time Evolution Results \n";
  writeList(out, printedCells, 15, writeCellId);
  out << "RECORD 9: List of Components (indices) to be Printed Out\n";
  writeList(out, printedSpecies, 15, [](std::ostream& o, int v) { reactInt(o, v); });
  out << "RECORD 10: List of Minerals (indices) to be Printed Out\n";
  writeList(out, printedMinerals, 20, [](std::ostream& o, int v) { reactInt(o, v); });

  out << "RECORD 11: Default Values for Chemical Property Zone related to Grid Blocks\n";
  // Eight zeros, as many as the zone columns of a cell line in record 12.
  for (int i = 0; i < 8; ++i) reactInt(out, 0);
  out << '\n';

  // Each zone's position in its list, found once for all cells.
  std::array<std::unordered_map<const AttributeSet*, int>, T::kNumZoneKinds> positions;
  // Positions start at 1, which keeps 0 free for "no zone" and matches the numbers ChemicalWriter
  // gives the zones it lists. emplace does not overwrite, so a set listed twice keeps its first
  // position.
  for (int kind = 0; kind < T::kNumZoneKinds; ++kind) {
    const AttrList& list = model.getZones(kind);
    for (size_t i = 0; i < list.size(); ++i)
      positions[static_cast<size_t>(kind)].emplace(list[i], static_cast<int>(i) + 1);
  }
  const AttributeSet* none = model.getNullAttr();

  out << "RECORD 12 : Chemical Property Zone related to Grid Blocks \n";
  for (const ListedCell& cell : cells) {
    writeCellId(out, cell.id);
    reactInt(out, 0);
    reactInt(out, 0);
    // A cell 7 that has only a mineral zone, the second in its list, gives 7, the two zeros above,
    // and then 0 0 2 0 0 0 0 0.
    for (int kind : kCellZoneColumns) {
      int reference = 0;
      // Keeps the -1 column away from the arrays: cast to size_t it would index far past their
      // end.
      if (kind >= 0) {
        const AttributeSet* zone = setOf(cell.set, kZoneKeys[static_cast<size_t>(kind)]);
        // No zone (the model's "no zone" set, or no reference at all) is 0,
        // a set in no list of its kind -1.
        if (zone != nullptr && zone != none) {
          const auto& found = positions[static_cast<size_t>(kind)];
          auto at = found.find(zone);
          reference = at == found.end() ? -1 : at->second;
        }
      }
      reactInt(out, reference);
    }
    out << '\n';
  }
  // Record 12 states no count of its own; an empty line follows the last cell.
  out << '\n';
  out << "RECORD 13 : List of Grid Blocks connected to External Gas Reservoir(such as "
         "atmosphere)\n";
  // Record 13 lists no blocks: its heading is followed at once by the empty line.
  out << '\n';
  out << "end\n";
}

// Files -----------------------------------------------------------------------

namespace {

std::string failure(const std::string& path, const OsStatus& status) {
  return "Cannot write " + path + ": " + status.errorText();
}

// A stream buffer over a file that replaces its target when committed. A
// failed write is kept and raised by commit; the stream sees end of file.
class ReplacingBuffer final : public std::streambuf {
 public:
  // Opens the file before any text is produced, so a path that cannot be written throws at once.
  // The put area spans the whole buffer, so overflow is reached only with 65536 bytes pending.
  explicit ReplacingBuffer(const std::string& path) : buffer_(kSize) {
    OsResult<ReplacingFile> created = ReplacingFile::create(path);
    if (!created) throw ReactFileError(failure(path, created));
    file_ = std::move(created).value();
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  void commit() {
    drain();
    // Has to come before the file's own commit: text cut short by a failed write would otherwise
    // replace the target.
    if (!error_.ok()) throw ReactFileError(failure(file_.target(), error_));
    const OsStatus status = file_.commit();
    if (!status) throw ReactFileError(failure(file_.target(), status));
  }

 protected:
  // Called when the put area is full. A successful drain empties the area, so there is room to
  // store c, which goes out with a later drain. An eof argument carries no character and only asks
  // for the drain; not_eof then turns it into a value that means success.
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  static constexpr size_t kSize = size_t{1} << 16;

  // Sends the pending bytes and resets the put area. After a failure writeAll is not called again,
  // so error_ keeps the first failure and later text is dropped. The area is reset in that case
  // too, which lets the formatting code run on without overrunning the buffer.
  bool drain() {
    const auto count = static_cast<size_t>(pptr() - pbase());
    if (count != 0 && error_.ok()) error_ = file_.writeAll(pbase(), count);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_.ok();
  }

  std::vector<char> buffer_;
  ReplacingFile file_;
  OsStatus error_;
};

template <class Doc, class Write>
void writeFile(const std::string& path, const T2React& model, const Doc& doc, Write write) {
  ReplacingBuffer buffer(path);
  std::ostream out(&buffer);
  // A stream does not throw on a failed write by default: it sets its state bits and the writer
  // runs on to its end. The failure surfaces in commit as a ReactFileError. An exception from the
  // writer itself skips the commit.
  write(out, model, doc);
  out.flush();
  buffer.commit();
}

#undef T2_COMP
#undef T2_ZONE
#undef T2_GLOBAL

}  // namespace

void writeChemicalFile(const std::string& path, const T2React& model, const VandrileDoc& doc) {
  // The lambda selects the stream overload; the bare function name is overloaded, so the template
  // could not deduce its type.
  writeFile(path, model, doc, [](std::ostream& out, const T2React& m, const VandrileDoc& d) {
    writeChemicalFile(out, m, d);
  });
}

void writeSoluteFile(const std::string& path, const T2React& model, const ToughDoc& doc) {
  writeFile(path, model, doc, [](std::ostream& out, const T2React& m, const ToughDoc& d) {
    writeSoluteFile(out, m, d);
  });
}

}  // namespace react
