#pragma once

// How the TETRAD parameters are grouped: where each lives and who reads it
// besides the natives, the records of the main input file whose comment
// headers name them, and the arrays of the INTERSIM grid-array file. The
// entries are the store's key constants, so a misspelt name does not build.
// Every parameter belongs to exactly one group, the records of the main input
// file (with Title) counting as one.

#include <array>
#include <cstddef>

#include "params/TetradConstants.h"

namespace TetradConstants {

// The sets that hold a group's parameters.
enum class Where {
  Global,         // the model's global set
  CellChain,      // a cell's set, through its parents the region's and the global set
  Material,       // a material's set
  RegionAndCell,  // region sets and cell sets
  Passed,         // whatever sets the Java application passes
};

struct ParamGroup {
  const char* name;
  Where where;
  const char* const* keys;
  size_t count;
};

// The main input file record whose comment header names these parameters, in
// column order; kSpareColumn marks a column without a parameter.
inline constexpr char kSpareColumn[] = "";
inline constexpr size_t kMaxRecordColumns = 10;
struct MainFileRecord {
  const char* section;
  const char* record;
  std::array<const char*, kMaxRecordColumns> columns;  // unused columns are null
};

// An array of the INTERSIM file: its name, and the name it takes in a
// dual-porosity model where that differs (null where it does not).
struct IntersimArray {
  const char* key;
  const char* name;
  const char* dualPorosityName;
};

namespace groups {

inline constexpr const char* kGroup0[] = {KEY_CTOLIT, KEY_CurrentOpenFileName,
                                          KEY_DPTOLI, KEY_IYEAR,
                                          KEY_MXITI,  KEY_MXITO,
                                          KEY_NORD,   KEY_NumWells,
                                          KEY_SOFR,   KEY_SOMA};
inline constexpr const char* kGroup1[] = {KEY_ACTIVE, KEY_AQU, KEY_REFAREA, KEY_REGION, KEY_P,
                                          KEY_T,      KEY_SG,  KEY_PFR,     KEY_TFR,    KEY_SGFR};
inline constexpr const char* kGroup2[] = {KEY_DualPorosity};
inline constexpr const char* kGroup3[] = {
    KEY_MatName, KEY_POR,     KEY_PERMX,   KEY_PERMY,   KEY_PERMZ,    KEY_NET,    KEY_DENR,
    KEY_PORFR,   KEY_PERMXFR, KEY_PERMYFR, KEY_PERMZFR, KEY_FRACSPAC, KEY_FRACWID};
inline constexpr const char* kGroup4[] = {KEY_Material};
inline constexpr const char* kGroup5[] = {KEY_MinZFace, KEY_MaxZFace};
inline constexpr const char* kGroup6[] = {
    KEY_Well,         KEY_WellType,     KEY_NAMEW,        KEY_WellNumCoords,
    KEY_WellX,        KEY_WellY,        KEY_WellZ,        KEY_GFType,
    KEY_GF,           KEY_RW,           KEY_SKIN,         KEY_ANW,
    KEY_PICIType,     KEY_PICIW,        KEY_DEPW,         KEY_GRADAVW,
    KEY_IGRADW,       KEY_TW,           KEY_QUALW,        KEY_HCICW,
    KEY_HLWType,      KEY_HLW,          KEY_NumWellTimes, KEY_WellTimes,
    KEY_PBHCW,        KEY_QCMXW,        KEY_InjType,      KEY_WellMinZOpen,
    KEY_WellMaxZOpen, KEY_WellNumCells, KEY_WellCellID,   KEY_WellCellThick};
inline constexpr const char* kGroup7[] = {
    KEY_ASHLC, KEY_BSHLC,     KEY_DSHLC,      KEY_PSHLC,  KEY_TSHLC,      KEY_DTM,
    KEY_Name,  KEY_TOP,       KEY_PRES_DEPTH, KEY_PRES_P, KEY_PRES_PGRAD, KEY_SAT_DEPTH,
    KEY_SAT_S, KEY_SAT_SGRAD, KEY_TEMP_DEPTH, KEY_TEMP_T, KEY_TEMP_TGRAD};
}  // namespace groups

// The groups besides the main input file settings.
inline constexpr ParamGroup kParamGroups[] = {
    {"other run settings", Where::Global, groups::kGroup0, std::size(groups::kGroup0)},
    {"cell values", Where::CellChain, groups::kGroup1, std::size(groups::kGroup1)},
    {"dual-porosity switch", Where::Global, groups::kGroup2, std::size(groups::kGroup2)},
    {"material properties", Where::Material, groups::kGroup3, std::size(groups::kGroup3)},
    {"material link", Where::RegionAndCell, groups::kGroup4, std::size(groups::kGroup4)},
    {"model depth bounds", Where::Global, groups::kGroup5, std::size(groups::kGroup5)},
    {"wells", Where::Passed, groups::kGroup6, std::size(groups::kGroup6)},
    {"other parameters", Where::Passed, groups::kGroup7, std::size(groups::kGroup7)},
};

// The main input file settings live in the global set, with Title.
inline constexpr MainFileRecord kMainFileRecords[] = {
    {"ANALYSIS TYPE", "TYPE", {KEY_ITYPE, KEY_NC, KEY_NCW, KEY_WT9, KEY_WT9RA}},
    {"DIMENSION CONTROL", "DIMEN", {KEY_NTM}},
    {"INTERSIM FILE INPUT", "ISREAD", {KEY_IRA, KEY_CRFILE}},
    {"UNITS", "TYPE", {KEY_IMETR, KEY_IPABS, KEY_ITABS, KEY_IRATEU}},
    {"OUTPUT FILE CONTROLS", "TYPE", {KEY_NPR, KEY_IOXZ, KEY_IFIELD, KEY_IOVER, KEY_IDBG}},
    {"OUTPUT FILE CONTROLS",
     "OUTFUN",
     {KEY_OUTFUN_P, KEY_OUTFUN_SW, KEY_OUTFUN_SG, KEY_OUTFUN_SO, KEY_OUTFUN_W, KEY_OUTFUN_Y,
      KEY_OUTFUN_X, KEY_OUTFUN_T, KEY_OUTFUN_WELL, KEY_OUTFUN_AQUIF}},
    {"OUTPUT FILE CONTROLS",
     "OUTGEO",
     {KEY_IWELL, KEY_IAQUIF, KEY_IFPROD, KEY_IFINJ, KEY_MATRIX, KEY_IFRAC, KEY_MAFR, kSpareColumn,
      KEY_ILEASE, KEY_ISEP}},
    {"OUTPUT FILE CONTROLS", "OUTREF", {KEY_NRA, KEY_IORA}},
    {"NUMERICAL CONTROLS",
     "TMSTEP",
     {KEY_NREPMX, KEY_NRESMX, KEY_DTMMX, KEY_FLOWMX, KEY_FLGMX, KEY_DTMMUL, KEY_ITSSUP}},
    {"NUMERICAL CONTROLS", "NORM", {KEY_ANORP, KEY_ANORS, KEY_ANORX, KEY_ANORT}},
    {"NUMERICAL CONTROLS", "NEWT", {KEY_NEWTMX, KEY_CTOL, KEY_DAMPMN}},
    {"NUMERICAL CONTROLS", "EXMBAL", {KEY_IXMBAL}},
    {"COMPRESSIBILITY OF ROCK", "COMP", {KEY_CPOR, KEY_PPOR, KEY_CTEPOR, KEY_TPOR}},
    {"CO2 AND SALT PROPERTIES", "CO2SALT", {KEY_ICCO2, KEY_ICSALT, KEY_ADJFAC}},
    {"RELATIVE PERMEABILITIES",
     "RELGW",
     {KEY_ITABLE, KEY_NGWT, KEY_ISMGWT, KEY_AKPCW, KEY_PORPCW, KEY_RKW, KEY_RKG, KEY_PCGW}},
    {"ROCK AND LIQUID SPECIFIC HEATS", "LIQSH", {KEY_ASHR, KEY_BSHR, KEY_TSHR, KEY_DENRB}},
    {"ROCK AND LIQUID THERMAL CONDUCTIVITIES",
     "LIQTCON",
     {KEY_ATCR, KEY_BTCR, KEY_TTCR, KEY_ATCLC, KEY_BTCLC, KEY_TTCLC}},
    {"GAS THERMAL CONDUCTIVITIES", "GASTCON", {KEY_ATCGC, KEY_BTCGC, KEY_TTCGC}},
    {"WATER MOLE FRACTION MODIFICATION", "WMOD", {KEY_W}},
};

inline constexpr IntersimArray kIntersimArrays[] = {
    {KEY_POR, "Porosity", "Porma"},
    {KEY_PERMX, "kX", "kXma"},
    {KEY_PERMY, "kY", "kYma"},
    {KEY_PERMZ, "kZ", "kZma"},
    {KEY_P, "P", "Pma"},
    {KEY_T, "T", "Tma"},
    {KEY_SG, "Sg", "Sgma"},
    {KEY_REFAREA, "Refarea", nullptr},
    {KEY_ACTIVE, "ActivBlks", nullptr},
    {KEY_REGION, "Region", nullptr},
    {KEY_AQU, "Aqu", nullptr},
    {KEY_NET, "Net", nullptr},
    {KEY_FRACSPAC, "Fracspac", nullptr},
    {KEY_PORFR, "Porfr", nullptr},
    {KEY_PERMXFR, "kXfr", nullptr},
    {KEY_PERMYFR, "kYfr", nullptr},
    {KEY_PERMZFR, "kZfr", nullptr},
    {KEY_FRACWID, "Fracwid", nullptr},
    {KEY_PFR, "Pfr", nullptr},
    {KEY_TFR, "Tfr", nullptr},
    {KEY_SGFR, "Sgfr", nullptr},
};

}  // namespace TetradConstants
