#pragma once

// The number and name fields of the reactive-transport simulator's input
// files (the chemical and solute files). Every field is formatted on its own,
// in the C locale, from its own format: none depends on or changes the
// stream's flags, width or precision, so a field's text never depends on the
// fields written before it.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace react {

// The most characters of a name that a quoted field holds (the simulator
// reads names of at most this length).
inline constexpr size_t kMaxQuotedName = 53;

// The text between apostrophes. A text longer than kMaxQuotedName characters
// is refused with std::invalid_argument naming it; `what` says whose name it
// is ("the mineral name").
std::string reactQuote(std::string_view text, std::string_view what = "the name");

enum class Adjust { Right, Left };

// A text left-justified in 20 columns; a longer text is written whole.
void reactLeft20(std::ostream& out, std::string_view text);
// Scientific with 3 decimals and an exponent of at least 2 digits, in 10
// columns (0.0001 gives " 1.000e-04").
void reactSci(std::ostream& out, double value, Adjust adjust = Adjust::Right);
// Fixed with 1 decimal and the point always shown, right-justified in 5
// columns (0.0 gives "  0.0").
void reactFixed(std::ostream& out, double value);
// An int right-justified in 5 columns.
void reactInt(std::ostream& out, int value);
// An int in `width` columns (right- or left-justified); a wider int is
// written whole.
void reactWidthInt(std::ostream& out, int value, int width, Adjust adjust = Adjust::Right);
// An int as its decimal digits.
void reactPlain(std::ostream& out, int value);
// A double in its shortest text that reads back as the same double: fixed or
// scientific, whichever is shorter ("12.5", "0", "1e-05").
void reactPlain(std::ostream& out, double value);

}  // namespace react
