#pragma once

// The defaults of a TETRAD document: what a new global parameter set and a new
// material receive, in the order they receive it. The document gives them
// through the store's init operations; the input file writers fall back on
// them for a parameter that no set of a chain holds, or a value that is
// undefined where it is evaluated, so that a file never carries a number
// nobody chose.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "params/TetradConstants.h"

namespace tetrad {

enum class DefaultKind {
  Int,
  Double,
  String,
  Value,        // a new constant value of `number`
  TenthOfCtol,  // a double: CTOL of the same set, after its own default, over 10
};

struct Default {
  const char* key;
  DefaultKind kind;
  double number;
  const char* text;  // String only
};

namespace detail {
using K = DefaultKind;
namespace C = TetradConstants;
}  // namespace detail

// The global set's defaults given before the component loops.
inline constexpr Default kGlobalDefaults[] = {
    {detail::C::KEY_Title, detail::K::String, 0, "TETRAD Analysis"},
    {detail::C::KEY_ITYPE, detail::K::Int, 4, nullptr},
    {detail::C::KEY_NC, detail::K::Int, 1, nullptr},
    {detail::C::KEY_NCW, detail::K::Int, 1, nullptr},
    {detail::C::KEY_WT9, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_WT9RA, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_NTM, detail::K::Int, 7500, nullptr},
    {detail::C::KEY_IRA, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IMETR, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IYEAR, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IPABS, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ITABS, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IRATEU, detail::K::Int, 0, nullptr},
    {detail::C::KEY_NPR, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IOXZ, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IFIELD, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IOVER, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IDBG, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_P, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_SW, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_SG, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_SO, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_W, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_Y, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_X, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_T, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_WELL, detail::K::Int, 0, nullptr},
    {detail::C::KEY_OUTFUN_AQUIF, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IWELL, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IAQUIF, detail::K::Int, 2, nullptr},
    {detail::C::KEY_IFPROD, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IFINJ, detail::K::Int, 0, nullptr},
    {detail::C::KEY_MATRIX, detail::K::Int, 2, nullptr},
    {detail::C::KEY_IFRAC, detail::K::Int, 0, nullptr},
    {detail::C::KEY_MAFR, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ILEASE, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ISEP, detail::K::Int, 0, nullptr},
    {detail::C::KEY_NRA, detail::K::Int, 0, nullptr},
    {detail::C::KEY_IORA, detail::K::Int, 0, nullptr},
    {detail::C::KEY_NREPMX, detail::K::Int, 3, nullptr},
    {detail::C::KEY_NRESMX, detail::K::Int, 3, nullptr},
    {detail::C::KEY_DTMMX, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_FLOWMX, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_FLGMX, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_DTMMUL, detail::K::Double, 1.0, nullptr},
    {detail::C::KEY_ITSSUP, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ANORP, detail::K::Double, -0.5, nullptr},
    {detail::C::KEY_ANORS, detail::K::Double, 0.1, nullptr},
    {detail::C::KEY_ANORX, detail::K::Double, 0.2, nullptr},
    {detail::C::KEY_ANORT, detail::K::Double, 50.0, nullptr},
    {detail::C::KEY_NEWTMX, detail::K::Int, 15, nullptr},
    {detail::C::KEY_CTOL, detail::K::Double, 0.1, nullptr},
    {detail::C::KEY_DAMPMN, detail::K::Double, 0.1, nullptr},
    {detail::C::KEY_MXITI, detail::K::Int, 20, nullptr},
    {detail::C::KEY_MXITO, detail::K::Int, 10, nullptr},
    {detail::C::KEY_NORD, detail::K::Int, 2, nullptr},
    {detail::C::KEY_CTOLIT, detail::K::TenthOfCtol, 0.0, nullptr},
    {detail::C::KEY_DPTOLI, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_IXMBAL, detail::K::Int, 0, nullptr},
    {detail::C::KEY_CPOR, detail::K::Double, 1e-6, nullptr},
    {detail::C::KEY_PPOR, detail::K::Double, 580.0, nullptr},
    {detail::C::KEY_CTEPOR, detail::K::Double, 1e-9, nullptr},
    {detail::C::KEY_TPOR, detail::K::Double, 500.0, nullptr},
    {detail::C::KEY_ICCO2, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ICSALT, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ADJFAC, detail::K::Double, 1.0, nullptr},
    {detail::C::KEY_ITABLE, detail::K::Int, 1, nullptr},
    {detail::C::KEY_NGWT, detail::K::Int, 11, nullptr},
    {detail::C::KEY_ISMGWT, detail::K::Int, 1, nullptr},
    {detail::C::KEY_AKPCW, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_PORPCW, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_RKW, detail::K::Value, 100, nullptr},
    {detail::C::KEY_RKG, detail::K::Value, 100, nullptr},
    {detail::C::KEY_PCGW, detail::K::Value, 100, nullptr},
    {detail::C::KEY_ATCR, detail::K::Double, 40.0, nullptr},
    {detail::C::KEY_BTCR, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_TTCR, detail::K::Double, 550.0, nullptr},
    {detail::C::KEY_ASHR, detail::K::Double, 0.2, nullptr},
    {detail::C::KEY_BSHR, detail::K::Double, 1e-4, nullptr},
    {detail::C::KEY_TSHR, detail::K::Double, 100.0, nullptr},
    {detail::C::KEY_DENRB, detail::K::Double, 165.0, nullptr},
};

// Per component i = 0 .. NC - 1: first the liquid conductivities of every
// component, then, in a second loop, the gas conductivities.
inline constexpr Default kLiquidComponentDefaults[] = {
    {detail::C::KEY_ATCLC, detail::K::Double, 8.2, nullptr},
    {detail::C::KEY_BTCLC, detail::K::Double, -0.012, nullptr},
    {detail::C::KEY_TTCLC, detail::K::Double, 500.0, nullptr},
};
inline constexpr Default kGasComponentDefaults[] = {
    {detail::C::KEY_ATCGC, detail::K::Double, 0.7, nullptr},
    {detail::C::KEY_BTCGC, detail::K::Double, 0.0, nullptr},
    {detail::C::KEY_TTCGC, detail::K::Double, 0.0, nullptr},
};

// The global set's defaults given after the component loops: the cell values
// every cell falls back on, and the remaining run settings.
inline constexpr Default kGlobalDefaultsAfterComponents[] = {
    {detail::C::KEY_P, detail::K::Value, 1000, nullptr},
    {detail::C::KEY_T, detail::K::Value, 350, nullptr},
    {detail::C::KEY_SG, detail::K::Value, 0, nullptr},
    {detail::C::KEY_REFAREA, detail::K::Int, 0, nullptr},
    {detail::C::KEY_ACTIVE, detail::K::Int, 1, nullptr},
    {detail::C::KEY_REGION, detail::K::Int, 1, nullptr},
    {detail::C::KEY_PFR, detail::K::Value, 1000, nullptr},
    {detail::C::KEY_TFR, detail::K::Value, 350, nullptr},
    {detail::C::KEY_SGFR, detail::K::Value, 0, nullptr},
    {detail::C::KEY_AQU, detail::K::Int, 0, nullptr},
    {detail::C::KEY_SOMA, detail::K::Value, 0, nullptr},
    {detail::C::KEY_SOFR, detail::K::Value, 0, nullptr},
    {detail::C::KEY_DualPorosity, detail::K::Int, 0, nullptr},
    {detail::C::KEY_CurrentOpenFileName, detail::K::String, 0, ""},
    {detail::C::KEY_NumWells, detail::K::Int, 0, nullptr},
};

// A new material's defaults after its name ("Material <n>").
inline constexpr Default kMaterialDefaults[] = {
    {detail::C::KEY_DENR, detail::K::Value, 2200, nullptr},
    {detail::C::KEY_POR, detail::K::Value, 0.1, nullptr},
    {detail::C::KEY_PERMX, detail::K::Value, 10, nullptr},
    {detail::C::KEY_PERMY, detail::K::Value, 10, nullptr},
    {detail::C::KEY_PERMZ, detail::K::Value, 10, nullptr},
    {detail::C::KEY_FRACSPAC, detail::K::Value, 100, nullptr},
    {detail::C::KEY_PORFR, detail::K::Value, 0.1, nullptr},
    {detail::C::KEY_PERMXFR, detail::K::Value, 10, nullptr},
    {detail::C::KEY_PERMYFR, detail::K::Value, 10, nullptr},
    {detail::C::KEY_PERMZFR, detail::K::Value, 10, nullptr},
    {detail::C::KEY_NET, detail::K::Value, 1, nullptr},
    {detail::C::KEY_FRACWID, detail::K::Value, 0.001, nullptr},
};

// The default number of a parameter of the tables above, by its key (for a
// component parameter its key text without index; for TenthOfCtol the tenth
// of CTOL's default). Throws std::logic_error for a key
// the tables do not hold, or one whose default is a string.
double defaultNumber(std::string_view key);

// The constant values the defaults make; whoever gives defaults keeps them
// alive as long as the sets that point to them, and frees them afterwards.
using MadeValues = std::vector<std::unique_ptr<Value>>;

// Gives the global set its defaults where the set itself lacks the key: the
// table before the component loops, the liquid then the gas conductivities of
// components 0 .. NC - 1 (NC as the set holds it after its default), then the
// table after them.
void initGlobalDefaults(AttributeSet* globals, MadeValues& made);
// Gives a material "Material <number>" as its name and the material defaults,
// each where the set itself lacks the key.
void initMaterialDefaults(AttributeSet* material, int number, MadeValues& made);

}  // namespace tetrad
