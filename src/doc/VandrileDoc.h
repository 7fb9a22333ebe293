#pragma once

// The reservoir document: the format version, the materials (each an
// attribute set of simulator parameters), the structured grid and the
// reservoir model. It is stored as the root record of a text object file,
// creates grids over its model and gives every grid cell the parameter set
// of the model region it lies in. The TOUGH and TETRAD documents derive
// from it; the writers of the fluid-property modules read the global
// parameter set of its model through getModelAttributes.
//
// Ownership: the document owns its materials (the material list) and its
// grid. Each cell of the grid owns the set the document made for it (or a
// split copied for it, or Java gave it), and that set owns the material
// layer made with it; a set that a cell or set only holds (a material, a
// set of another owner given under a material key) is its owner's. A read
// decides once who owns what the file holds (settleReadOwners, one pass over
// the materials, the model's sets, the grid's cells and the cells a derived
// document keeps beside the grid), and the values the sets it settles hold
// become the document's, freed once nothing of that read is left. Every edit
// frees what it drops and the grid's delete what its cells own; nothing is
// freed because nothing else seems to reach it. The model is held, not
// owned: whoever gave it (init, a read) hands it on, and neither clear nor
// the destructor deletes it.

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/MaterialList.h"

class AttributeSet;
class db_ObjectStream;
class db_Persistent;
class db_ProgressListener;
class grid_Cell;
class grid_GridRect;
class ResModel;
class Value;

class VandrileDoc {
 public:
  // The record versions a document reads; it writes the newest.
  static constexpr int kFirstVersion = 1001;
  static constexpr int kCurrentVersion = 1007;

  // An empty document: no materials (room for one), no grid, no model.
  VandrileDoc();
  VandrileDoc(const VandrileDoc&) = delete;
  VandrileDoc& operator=(const VandrileDoc&) = delete;
  // Deletes the materials (last first) and the grid; the model stays.
  virtual ~VandrileDoc();

  // clear, then a new model ready for editing (its topology made) and the
  // first material (createMaterial). The caller takes over the model
  // (model()) as it takes over a model read from a file.
  virtual void init();
  // Deletes every region's parameter set and the model's global parameter
  // set, then clear; the model (and its topology) stays with the document.
  // Without a model only clear runs.
  virtual void removeLegacyCxxData();
  // Settles who owns what a model read alone (the root of an object file,
  // no document's) holds through its sets: the model keeps its regions'
  // sets and its global set as a document's model does (freed by
  // removeLegacyCxxData), and every set and value those sets hold by
  // attribute or as parent, followed through the sets held in turn, that is
  // not one of them becomes the model's (ResModel::keepRead), each once. A
  // set held by several stays shared, as it was stored.
  static void settleModelRead(ResModel& model);
  // The root of an object file read alone (no document's): a model, settled
  // as settleModelRead settles it and the caller's from now on (freed by
  // deleteModelWithSets); a root of another class is freed with what it
  // reaches, since nothing else holds it, and null answered. A settle that
  // fails frees the model and raises.
  static ResModel* takeReadRoot(db_Persistent* root);
  // A new grid over the exact box of the model, replacing (and deleting) the
  // previous grid, then afterGridCreated. Answers 0, or 1 with nothing
  // changed when there is no model, the model has no extent or the counts
  // or widths cannot make a grid (a width or thickness negative or not
  // finite, a bottom not finite, a gridline past the largest double).
  virtual int createGridXYZ(int nx, int ny, int nz, double rx, double ry, double rz, int gridType);
  virtual int createUniformGridXYZ(int nx, int ny, int nz);
  // Cell widths per axis, the first gridlines at the minimum corner of the
  // model's box.
  virtual int createGridXYZFromWidths(const double* dx, int nx, const double* dy, int ny,
                                      const double* dz, int nz);
  // dz holds nx * ny * nz layer thicknesses in cell order, base the nx * ny
  // column bottoms; x and y start at the minimum corner of the model's box.
  virtual int createGridShiftZ(const double* dx, int nx, const double* dy, int ny, const double* dz,
                               int nz, const double* base, int gridType);
  // Gives every cell of the new grid its parameters; answers 0.
  virtual int afterGridCreated();
  // Whether a source or well of the kind may be added; any kind here.
  virtual bool canAddComponentBC(int kind);
  // Reads the document record (versions 1001 to 1007) from the stream; see
  // VandrileDoc.cpp. An unknown version or a damaged record raises
  // db_FileError before the document changes. The replaced materials and
  // grid are kept aside until finishRead, so that a read whose stream then
  // fails to close can put them back: read through loadFromPath. A record
  // that keeps the grid (version 1007) keeps the materials it replaced until
  // that grid is deleted, since the grid's cells may still name them.
  virtual int read(db_ObjectStream& stream);
  // Writes the record of version 1007; extra is stored and read back
  // unused. Answers 0.
  virtual int write(db_ObjectStream& stream, int extra);
  // A new material appended to the list; null here (the simulator
  // documents make one).
  virtual AttributeSet* createMaterial();
  // Reads the document from a text object file. Answers 0; on any failure
  // (the file cannot be opened, an unknown version, a damaged or truncated
  // record) a message on standard error and 1, with the document as it was
  // before. A read that the progress listener stopped answers 1 as well,
  // without a message.
  virtual int loadFromPath(const char* path);
  // Writes the document as a text object file; 0, or 1 with a message on
  // standard error when the file cannot be written (or without one when the
  // progress listener stopped it; the file is then left without its
  // trailer, which no reader accepts).
  virtual int saveToPath(const char* path, int extra);
  // As loadFromPath and saveToPath, over a stream of either form opened for
  // reading or writing; the stream is closed when they return.
  int loadFromStream(db_ObjectStream& stream);
  int saveToStream(db_ObjectStream& stream, int extra);
  // Told how far the loads and saves come (db_Progress.h), or null; the
  // document does not own it.
  void setProgressListener(db_ProgressListener* listener) { progress_ = listener; }
  db_ProgressListener* progressListener() const { return progress_; }
  // Assigns every cell of one plane of cells: axis 0, 1 or 2 and the cell
  // index along it (other axes and indices outside the grid do nothing).
  virtual void assignMaterialsInPlane(int axis, int index);
  virtual void assignMaterialsToAllCells();
  // Gives the cell the parameter set of the model region holding its centre
  // (or a point just beside it) as parent; see VandrileDoc.cpp.
  virtual void assignMaterial(grid_Cell* cell);
  // 0 here; 1 for a TOUGH document, 2 for a TETRAD document.
  virtual int simulatorType() const;
  // Deletes the materials (last first) and the grid, sets the material
  // counter to 0 and drops the model pointer.
  virtual void clear();

  // The global parameter set of the document's model; null without a model
  // or while the model holds none.
  virtual AttributeSet* getModelAttributes() const;

  int version() const { return version_; }
  ResModel* model() const { return model_; }
  void setModel(ResModel* model) { model_ = model; }
  grid_GridRect* grid() const { return grid_; }
  const MaterialList& materials() const { return materials_; }
  int materialCounter() const { return materialCounter_; }
  // Whether the value is one a read gave the document: a value the sets it
  // read hold, which the document frees with what that read installed.
  bool readValue(const Value* value) const;

 protected:
  // The owners a read settles, once, for what the file holds (a set read
  // owns nothing): the materials and the model's sets are known first, then
  // each cell's set is settled in turn. A set has one owner; a cell that
  // expects a set of its own and finds one owned elsewhere gets a copy.
  class ReadOwners {
   public:
    // The cell owns its set from now on, and the set its material layers; a
    // set or layer owned elsewhere (a material, a model's set, one an earlier
    // cell took) is copied for it (an extra cell's set, a detached end's).
    void ownSet(grid_Cell* cell);
    // A cell read only to be freed at once: it takes its set and that set's
    // layers only where no owner took them, so that its delete frees them
    // once and nothing that another holder owns.
    void dropSet(grid_Cell* cell);

   private:
    friend class VandrileDoc;
    enum class Mode { kGrid, kOwn, kDrop };
    void settle(grid_Cell* cell, Mode mode);
    // The set's own layers under the material keys become its own.
    void takeLayers(AttributeSet* set);
    // The values the set's own entries hold become the document's.
    void noteValues(const AttributeSet* set);

    std::unordered_set<const AttributeSet*> owned_;
    std::unordered_set<const AttributeSet*> taken_;
    std::unordered_set<Value*> values_;
  };
  // Settles the cells a derived document read beside the grid, after the
  // grid's cells (and before anything the read replaced is freed).
  virtual void settleCellsBesideGrid(ReadOwners& /*owners*/) {}

  // Appends a material the document owns from now on (createMaterial of the
  // derived documents).
  void appendMaterial(AttributeSet* material) { materials_.append(material); }
  void setMaterialCounter(int counter) { materialCounter_ = counter; }
  // Installs a new grid, deleting the previous one with its cells' sets.
  void replaceGrid(grid_GridRect* grid);
  // Ends the read that read started: success deletes what it replaced,
  // failure puts it back (the stream has released what was read).
  virtual void finishRead(bool success);

 private:
  // Deletes the grid, each cell with the set it owns, then the materials
  // retired while the grid was kept.
  void deleteGrid();
  // After a read: a region's set or the global set that is also a material
  // gets a copy of its own; when the record held the grid, each set a cell
  // holds that neither the materials nor the model own becomes the cell's,
  // and its material layers the set's (a set or layer two cells share is
  // copied for the later one); then the cells beside the grid
  // (settleCellsBesideGrid). The values all these sets hold become the
  // document's (values_).
  void settleReadOwners(bool gridRead);
  // The parameter set of the region at a point; null without a model or
  // region there.
  AttributeSet* regionSetAt(double x, double y, double z) const;

  int version_ = 0;
  MaterialList materials_;
  grid_GridRect* grid_ = nullptr;
  ResModel* model_ = nullptr;
  int materialCounter_ = 0;
  db_ProgressListener* progress_ = nullptr;

  // The values of one read, sorted; freed with the owner of this list.
  class ReadValues {
   public:
    ReadValues() = default;
    ReadValues(ReadValues&& other) noexcept : values_(std::move(other.values_)) {
      other.values_.clear();
    }
    ReadValues& operator=(ReadValues&& other) noexcept;
    ReadValues(const ReadValues&) = delete;
    ReadValues& operator=(const ReadValues&) = delete;
    ~ReadValues() { deleteAll(); }
    void assign(std::vector<Value*> values);
    bool holds(const Value* value) const;
    bool empty() const { return values_.empty(); }
    void deleteAll();

   private:
    std::vector<Value*> values_;
  };
  ReadValues values_;

  // What the last read replaced, until finishRead.
  struct Replaced {
    bool pending = false;
    MaterialList materials;
    bool gridReplaced = false;
    grid_GridRect* grid = nullptr;
    ResModel* model = nullptr;
    int materialCounter = 0;
    int version = 0;
    ReadValues values;
  };
  Replaced replaced_;
  // The materials and values of each read that replaced them while the
  // document kept its grid (a record of version 1007): the kept cells' own
  // material layers, and the replaced model's region sets their cells fall
  // back on, still name them. They are deleted with that grid.
  struct Retired {
    MaterialList materials;
    ReadValues values;
  };
  std::vector<Retired> retired_;
};

// Frees a model that no document holds, with its regions' parameter sets and
// its global set (as removeLegacyCxxData frees them); null does nothing.
void deleteModelWithSets(ResModel* model);

// Walks the materials a document held when the iterator was made, in order;
// materials added later are not visited.
class MaterialIterator {
 public:
  explicit MaterialIterator(const VandrileDoc* doc)
      : doc_(doc), count_(static_cast<int>(doc->materials().count())) {}

  bool hasNext() const { return index_ + 1 < count_; }
  // Call only while hasNext answers true.
  AttributeSet* next() { return doc_->materials().at(static_cast<uint64_t>(++index_)); }
  // The number of materials the document held when the iterator was made.
  int count() const { return count_; }

 private:
  const VandrileDoc* doc_;
  int count_;
  int index_ = -1;
};
