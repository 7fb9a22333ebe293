#pragma once

// The primary variables whose number also tells the simulator the variable
// format: a gas saturation given as Sg + 10, a capillary pressure as a
// negative number. The encoded copy evaluates to multiplier × (offset + f)
// wherever the stored value evaluates to f, whatever its kind.

class Value;

// A new value owned by the caller. Constants and linear values carry the
// encoding in their offset and multiplier; a table, which evaluates without
// them, becomes a table of encoded points (linear interpolation commutes with
// the encoding, so it is exact between and beyond the points). Contour values
// apply an offset only between their layers, so they cannot carry it: they
// and any other kind raise std::invalid_argument naming the kind.
Value* encodeValue(const Value& stored, double offset, double multiplier);
