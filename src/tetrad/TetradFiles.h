#pragma once

// The two files the TETRAD simulator reads: the main input file and the
// INTERSIM grid-array file beside it. Both are written from the document's
// grid and the global parameter set of its model; the writers only read.
//
// Values the sets do not hold, and values undefined where they are evaluated,
// are written as the parameter's default of a new document (TetradDefaults.h).
// A file is written under a temporary name beside its target and takes the
// target's name only when complete, so a failure leaves whatever the target
// held before; every failure raises TetradFileError naming the path and the
// system's reason.

#include <string>
#include <string_view>

#include "core/os/FileError.h"

class AttributeSet;
class grid_GridRect;

namespace records {
class TextSink;
}

namespace tetrad {

using records::TextSink;

// What the writers read.
struct TetradModel {
  const grid_GridRect* grid = nullptr;
  AttributeSet* globals = nullptr;  // the model's global parameter set
};

class TetradFileError : public FileError {
 public:
  using FileError::FileError;
};

// The INTERSIM path of a main file: the extension of the file name (from its
// last '.', a leading dot of a hidden name not counting) becomes "is"; a name
// without extension gets ".is". Folder names are never touched.
std::string intersimPathFor(std::string_view mainPath);
// The file name of a path: what follows its last '/'.
std::string_view fileNameOf(std::string_view path);

// The text of the files, for a model the writers accept (else TetradFileError).
void writeIntersim(TextSink& sink, const TetradModel& model);
void writeMainInput(TextSink& sink, const TetradModel& model, std::string_view intersimName);

// The INTERSIM file alone, at path.
void writeIntersimFile(const TetradModel& model, const std::string& path);
// The INTERSIM file at intersimPathFor(path), then the main file at path. Both
// are complete before either takes its name, so a failure to write either
// leaves both targets as they were.
void writeTetradFile(const TetradModel& model, const std::string& path);

}  // namespace tetrad
