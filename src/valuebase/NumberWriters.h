#pragma once

// The fixed-column number fields of simulator input files. Every field is
// formatted in the C locale whatever locale the process or the stream has,
// padded with the stream's fill character, and leaves the stream's flags,
// precision and width as it found them (the width is reset, as after any
// formatted output).
//
// The format* functions write the unpadded text of a field into `out`
// (at least kMaxNumberText bytes) and answer its length; the write*
// functions pad it to the field and write it to the stream.

#include <cstddef>
#include <ostream>
#include <string_view>

class PolyFunc;

inline constexpr size_t kMaxNumberText = 400;

// 15 columns: integral values below 1e6 with one decimal, then fixed with 4,
// 6 or 8 decimals by magnitude, scientific with 6 otherwise (0.001 included).
size_t formatReal15(char* out, double value);
// 10 columns, the TOUGH rules: values within 1e-8 of an integer (above 0.1,
// below 1e6) with one decimal, then fixed with 2, 4 or 6 decimals by
// magnitude, scientific with 3 (positive) or 2 (negative, NaN) otherwise.
size_t formatToughReal(char* out, double value);

std::ostream& writeReal15(std::ostream& stream, double value);
std::ostream& writeToughReal(std::ostream& stream, double value);
std::ostream& writeInt10(std::ostream& stream, int value);
std::ostream& writeInt5(std::ostream& stream, int value);
std::ostream& writeInt6(std::ostream& stream, int value);
// Left-aligned, padded to 10 or 20 columns; a longer text is written whole.
std::ostream& writeLeft10(std::ostream& stream, std::string_view text);
std::ostream& writeLeft20(std::ostream& stream, std::string_view text);
// Hundreds in 3 columns and the remainder in 2 (blank-padded); below 100
// three blanks and the remainder with the sign of the value. Only values
// whose text keeps those 5 columns are written: above 99,999 the hundreds
// would take a sixth column, below -9 the remainder would, and both would
// shift every later field of the record (and -123 would lose its hundreds).
// Such a value throws std::out_of_range and nothing is written.
inline constexpr int kMinToughInt = -9;
inline constexpr int kMaxToughInt = 99999;
std::ostream& writeToughInt(std::ostream& stream, int value);
// The count, a line end, then every coefficient in the stream's current
// format followed by a blank, and a line end (both line ends flush). A
// polynomial without coefficients first becomes the single coefficient 0.0.
std::ostream& writePolyFunc(std::ostream& stream, PolyFunc& poly);
