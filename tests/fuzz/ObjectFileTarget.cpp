// Reads any bytes as an object file, with every persistent class registered
// as the library's load routine registers them. A read either succeeds (the
// graph is used a little and released) or raises db_FileError; anything else,
// a leak or a sanitizer report is a finding. Built once per file form
// (VANDRILE_FUZZ_TEXT selects the text form).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/ObjectRep.h"
#include "geom/TrimmedCurve.h"
#include "jni/StartupRegistrations.h"
#include "legacy/grid/grid_ExtraCell.h"
#include "legacy/grid/grid_Grid.h"
#include "nmt/Topology.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"

namespace {

#if defined(VANDRILE_FUZZ_TEXT)
constexpr db_FileForm kForm = db_FileForm::Text;
#else
constexpr db_FileForm kForm = db_FileForm::Binary;
#endif

std::string prepare() {
  registerPersistentClasses();
  registerTrimmedCurveCreators();
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vandrile-fuzz-objectfile-" + std::to_string(getpid());
}

// Attribute sets do not own their parents or the sets their attributes point
// to: the caller of a read owns every set of the graph. Collects them.
void collectSets(db_Persistent* object, std::unordered_set<db_Persistent*>& sets) {
  std::vector<db_Persistent*> todo{object};
  auto visitBuffer = [&](const AttributeSetBuf& buffer) {
    buffer.forEach([&](const util_String&, Attribute* attribute) {
      if (auto* pointer = dynamic_cast<Attr<AttributeSet*>*>(attribute))
        todo.push_back(pointer->value());
    });
  };
  while (!todo.empty()) {
    db_Persistent* next = todo.back();
    todo.pop_back();
    if (next == nullptr) continue;
    if (auto* set = dynamic_cast<AttributeSet*>(next)) {
      if (!sets.insert(set).second) continue;
      todo.push_back(set->getParent());
      visitBuffer(set->buffer());
      set->getAttribute("PORO");  // walks the parent chain
    } else if (auto* buffer = dynamic_cast<AttributeSetBuf*>(next)) {
      visitBuffer(*buffer);
    } else if (auto* pointer = dynamic_cast<Attr<AttributeSet*>*>(next)) {
      todo.push_back(pointer->value());
    }
  }
}

// Grids and cells do not own their cells' attribute sets, and connections do
// not own the cells they join: the caller of a read owns those. Collects the
// sets and the cells nothing else owns (the root's own parts excluded).
void collectGridParts(db_Persistent* root, std::vector<db_Persistent*>& sets,
                      std::unordered_set<db_Persistent*>& freeCells) {
  std::vector<db_Persistent*> todo{root};
  std::unordered_set<db_Persistent*> seen;
  auto cellParts = [&](grid_Cell* cell) { sets.push_back(cell->getAttributes()); };
  while (!todo.empty()) {
    db_Persistent* next = todo.back();
    todo.pop_back();
    if (next == nullptr || !seen.insert(next).second) continue;
    if (auto* grid = dynamic_cast<grid_GridRect*>(next)) {
      for (int id = 1; id <= grid->getNumCells(); ++id) cellParts(grid->getCellById(id));
    } else if (auto* cell = dynamic_cast<grid_Cell*>(next)) {
      cellParts(cell);
      if (auto* extra = dynamic_cast<grid_ExtraCell*>(cell)) {
        for (int i = 0; i < extra->getConnectionCount(); ++i)
          todo.push_back(extra->getConnection(i));
      }
    } else if (auto* connection = dynamic_cast<grid_ConnectionEx*>(next)) {
      for (grid_Cell* end : {connection->getFirst(), connection->getSecond()}) {
        if (end != nullptr && end != root && freeCells.insert(end).second) todo.push_back(end);
      }
    }
  }
}

void use(db_Persistent* object) {
  if (auto* grid = dynamic_cast<grid_GridRect*>(object)) {
    const int n = grid->getNumCells();
    for (int id = 1; id <= n && id <= 64; ++id) {
      const grid_CellXYZ* cell = grid->getCellById(id);
      grid->getCellByPos(cell->getX1(), cell->getX2(), cell->getX3());
    }
    grid->getCellByPos(grid->getMaxX(), grid->getMaxY(), grid->getMaxZ());
    grid->getMinZ();
  }
  if (auto* rep = dynamic_cast<ObjectRep*>(object)) object = rep->object();
  if (auto* curve = dynamic_cast<Curve3d*>(object)) curve->evaluate(0.5);
  if (auto* curve = dynamic_cast<Curve2d*>(object)) curve->evaluate(0.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = prepare();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  db_Persistent* root = nullptr;
  try {
    root = readObjectFile(path.c_str(), kForm);
  } catch (const db_FileError&) {
    return 0;
  }
  if (root == nullptr) return 0;
  use(root);
  std::vector<db_Persistent*> gridSets;
  std::unordered_set<db_Persistent*> freeCells;
  collectGridParts(root, gridSets, freeCells);
  std::unordered_set<db_Persistent*> sets;
  collectSets(root, sets);
  // A region carries its material parameters for the reservoir model, which
  // takes them over: here the caller frees them.
  db_Persistent* regionParameters = nullptr;
  if (auto* region = dynamic_cast<nmt::nmt_Region*>(root)) {
    regionParameters = region->parameters;
    if (regionParameters != nullptr && sets.count(regionParameters) == 0 &&
        regionParameters != root)
      collectSets(regionParameters, sets);
  }
  for (db_Persistent* set : gridSets) collectSets(set, sets);
  for (db_Persistent* cell : freeCells) delete cell;
  for (db_Persistent* set : sets) {
    if (set != root) delete set;
  }
  if (regionParameters != nullptr && regionParameters != root &&
      sets.count(regionParameters) == 0) {
    if (regionParameters->isShared())
      regionParameters->releaseShare();
    else
      delete regionParameters;
  }
  if (root->isShared())
    root->releaseShare();
  else
    delete root;
  return 0;
}
