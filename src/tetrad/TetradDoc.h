#pragma once

// The document of a TETRAD model: a reservoir document whose parameters are
// the TETRAD ones. It gives a new document and each new material their
// defaults (TetradDefaults.h), completes a stored document when it has been
// read, and writes the TETRAD main input file with its INTERSIM grid-array
// file (TetradFiles.h).
//
// The constant values the defaults make are the document's: they live as
// long as it does, so a model taken from the document must not be used
// after the document is deleted.

#include <iosfwd>
#include <string>

#include "doc/VandrileDoc.h"
#include "tetrad/TetradDefaults.h"
#include "tetrad/TetradFiles.h"

class TetradDoc : public VandrileDoc {
 public:
  TetradDoc();
  ~TetradDoc() override;

  // VandrileDoc::init (a new model and the first material), then the
  // defaults of the global set.
  void init() override;
  // A new material without a parent, appended to the document, with the
  // material defaults.
  AttributeSet* createMaterial() override;
  // Gives the material its defaults where it lacks them. A material without a
  // name takes the next number of the material counter ("Material <n>"); one
  // that has a name keeps it and leaves the counter as it is.
  void initMaterial(AttributeSet* material);
  // Gives the model's global set its defaults where it lacks them, making
  // the set when the model has none; nothing without a model.
  void initDefaults();
  // Reads the stored document (VandrileDoc::read). Once the whole file is read
  // (loadFromPath), the document is completed: the defaults of the global set
  // and of every material where they are missing, MinZFace and MaxZFace when
  // the global set lacks them (from the model's box; from the grid's, or 0.0,
  // for a model without geometry), and the regions' materials of older
  // documents (the key "TETRAD_MATERIAL") become Material.
  int read(db_ObjectStream& stream) override;
  int simulatorType() const override;

  // The main input file at path and the INTERSIM file beside it; raises
  // tetrad::TetradFileError when they cannot be written.
  void writeTetradFile(const std::string& path) const;
  void writeIntersimFile(const std::string& path) const;
  // The ten-column real of the main input file.
  static void writeReal(std::ostream& stream, double value);

  // The key under which older documents gave each region its material.
  static constexpr char kOldRegionMaterialKey[] = "TETRAD_MATERIAL";

 protected:
  void finishRead(bool success) override;

 private:
  tetrad::TetradModel writerModel() const;
  void completeRead();

  tetrad::MadeValues made_;
  bool completeAfterRead_ = false;
};
