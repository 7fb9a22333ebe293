#pragma once

// The two input files of the reactive-transport simulator, written from a
// TOUGHREACT model and the TOUGH document it belongs to: the chemical file
// (the geochemical system and its initial and boundary zones) and the solute
// file (transport and chemistry options, output names, print selections and
// every active cell's zones). They live beside the TOUGH document rather
// than with the model because the solute file lists the document's grid and
// extra cells.
//
// Values a set lacks are written as 0, 0.0 or the empty text; a (zone,
// component) pair without an entry is written with those values, so that
// every zone keeps one line per component. A name longer than the simulator
// reads is refused (std::invalid_argument), as is a cell identifier wider
// than its five columns (std::out_of_range); nothing is cut short.
//
// A file is written under a temporary name beside its target and takes the
// target's name only when complete: a failure leaves whatever the target
// held, and raises ReactFileError naming the path and the system's reason.

#include <ostream>
#include <string>

#include "core/os/FileError.h"

class T2React;
class ToughDoc;
class VandrileDoc;

namespace react {

class ReactFileError : public FileError {
 public:
  using FileError::FileError;
};

// The text of the files. The document gives the title (and, for the solute
// file, the cells); the solute file needs a grid (ReactFileError without).
void writeChemicalFile(std::ostream& out, const T2React& model, const VandrileDoc& doc);
void writeSoluteFile(std::ostream& out, const T2React& model, const ToughDoc& doc);

// The same into the file at path.
void writeChemicalFile(const std::string& path, const T2React& model, const VandrileDoc& doc);
void writeSoluteFile(const std::string& path, const T2React& model, const ToughDoc& doc);

}  // namespace react
