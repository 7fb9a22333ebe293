#pragma once

// The document of a TOUGH model: a reservoir document with a fluid-property
// module and extra cells (cells outside the structured grid with their own
// connections). It gives a new document and each new material their TOUGH
// defaults, limits the number of component sources, and reads every older
// document version, upgrading it once the whole file is read: a rectilinear
// grid of a record before 1003 becomes a shifted-Z grid in the same place,
// the cells' sets of a record before 1004 move to the module's keys, an ECO2
// module becomes an ECO2N, the TOUGHREACT model is brought up to date, and
// the global set gets its defaults and the model's top and bottom faces.
//
// Ownership: the document owns its extra cells, and each extra cell owns its
// parameter set (with its own material layer): one it made, one Java gave
// it, or the one it was read with, which the read settles with the grid's
// cells' (a set another cell, a material or the model owns is copied for
// it). A connection read from a file whose end is
// neither a cell of the grid nor an extra cell (a record of 1007 holds no
// grid, so a connection to a grid cell comes with a copy of that cell) ends
// at the grid's cell of that id, and the copy is freed with what it alone
// owns; without a grid the copy stays, owned by the document with its set,
// so that the connection keeps its end and is saved as it was read. Afterwards the connections
// follow their cells through the grid's edits themselves (grid_ConnectionEx). The module is held,
// as the model is: whoever gives it (setModule, a read) hands it on, and neither clear nor the
// destructor deletes it. An ECO2 the document replaces by the ECO2N made from it is its own to
// delete, since nobody else has seen it. The constant values the defaults make are the global set's
// own and go with it (with the model's sets), never counted among a read's values.

#include <memory>
#include <vector>

#include "doc/VandrileDoc.h"
#include "grid/grid_CellIter.h"

class IEOS;
class T2React;
class Value;
class grid_Cell;
class grid_ExtraCell;

class ToughDoc : public VandrileDoc {
 public:
  // The most component sources (kind 1) the cells of a document may hold.
  static constexpr int kMaxComponentSources = 25;
  // The most materials a document names: the simulator reads five columns.
  static constexpr int kMaxMaterialNumber = 99;

  ToughDoc();
  // Deletes the extra cells, then the base's data.
  ~ToughDoc() override;

  // VandrileDoc::init (a new model and the first material), then the
  // defaults (none while the model has no global set or there is no module).
  void init() override;
  // Kind 1 (component sources): true while the grid's cells hold at most
  // kMaxComponentSources of them in all; any other kind: true. Extra cells
  // are not counted; without a grid or a module nothing is counted.
  bool canAddComponentBC(int kind) override;
  // The base record, the module and the extra cells (versions 1002 and
  // 1005 on); the upgrades run when the whole file has been read.
  int read(db_ObjectStream& stream) override;
  int write(db_ObjectStream& stream, int extra) override;
  // A new material with its TOUGH defaults, named "ROCK1" .. "ROCK9", then
  // "ROC10" .. "ROC99": five characters, as the simulator reads them. Past
  // the 99th material the names would not fit: std::length_error, nothing
  // changed.
  AttributeSet* createMaterial() override;
  int simulatorType() const override { return 1; }
  // The base's clear, then the extra cells are deleted.
  void clear() override;

  // Gives the global set the TOUGH defaults where it lacks them, and every
  // material its custom-curve flags; nothing without a model, a global set
  // or a module.
  void initDefaults();

  // Whether the value is one the document made for its global set's
  // defaults, which that set owns.
  bool madeValue(const Value* value) const;

  IEOS* module() const { return module_; }
  // Holds the module (not owned).
  void setModule(IEOS* module) { module_ = module; }

  // Extra cells are numbered after the grid cells: extra cell e (from 0)
  // has id grid cell count + 1 + e. Null for an id outside them or without
  // a grid.
  grid_ExtraCell* getExtraCell(int id) const;
  int getExtraCellCount() const { return static_cast<int>(extraCells_.size()); }
  grid_ExtraCell* extraCellAt(int position) const {
    return extraCells_[static_cast<size_t>(position)];
  }
  // Appends a cell the document owns from now on.
  void appendExtraCell(grid_ExtraCell* cell);

 protected:
  void finishRead(bool success) override;

 private:
  // Deletes the cells, then the detached cells, each with the set it owns.
  void deleteExtraCells(std::vector<grid_ExtraCell*>& cells, std::vector<grid_Cell*>& detached);
  // Ties the ends of the connections just read to the document's cells;
  // answers the copies left over, which the document frees.
  std::vector<grid_Cell*> resolveConnectionEnds();
  // The extra and detached cells just read own their sets; the copies of
  // grid cells take what no other owner took and go.
  void settleCellsBesideGrid(ReadOwners& owners) override;
  void completeRead();
  // The module's TOUGHREACT model takes what its read listed; a set of the
  // document there is copied for it.
  void settleReactOwners(T2React& react);
  void upgradeGrid();
  void convertEco2();

  IEOS* module_ = nullptr;
  std::vector<grid_ExtraCell*> extraCells_;
  // Ends of connections outside the grid and the extra cells.
  std::vector<grid_Cell*> detachedCells_;

  // What the last read replaced, until finishRead.
  struct Replaced {
    bool pending = false;
    IEOS* module = nullptr;
    std::vector<grid_ExtraCell*> extraCells;
    std::vector<grid_Cell*> detachedCells;
  };
  Replaced replaced_;
  bool completeAfterRead_ = false;
};

// Walks the grid cells of a document, then its extra cells. The document
// must have a grid.
class grid_AllCellIter final : public grid_CellIter {
 public:
  explicit grid_AllCellIter(const ToughDoc* doc);
  ~grid_AllCellIter() override;
  grid_AllCellIter(const grid_AllCellIter&) = delete;
  grid_AllCellIter& operator=(const grid_AllCellIter&) = delete;

  void advance() override { next(); }
  void reset() override;
  bool hasMore() const override;
  grid_Cell* next() override;
  int count() const override;
  bool isValid() const override { return hasMore(); }
  grid_Cell* cellAt(int position) const override;
  grid_Cell* current() const override;
  int currentId() const override;
  double currentX() const override;
  double currentY() const override;
  double currentZ() const override;
  double currentVolume() const override;
  AttributeSet* currentAttributes() const override;

 private:
  const ToughDoc* doc_;
  grid_CellIter* gridIter_;
  // -1 while the grid cells are walked, then the position in the extra cells.
  int index_ = -1;
};
