#pragma once

// A TETRAD model as the writers see it, built by hand: a global set with the
// document defaults, one material with its defaults, and a rectilinear grid
// whose cells' sets fall back on the global set and name the material.

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/grid_Grid.h"
#include "objdb/AttributeSet.h"
#include "params/TetradConstants.h"
#include "tetrad/FieldWriter.h"
#include "tetrad/TetradDefaults.h"
#include "tetrad/TetradFiles.h"
#include "values/ValueKinds.h"

namespace tetradtest {

struct Model {
  AttributeSet globals;
  AttributeSet material;
  tetrad::MadeValues made;
  std::vector<std::unique_ptr<Value>> values;  // what the tests store
  std::vector<std::unique_ptr<AttributeSet>> extraSets;
  std::unique_ptr<grid_GridRect> grid;

  Model(const std::vector<double>& dx, const std::vector<double>& dy, const std::vector<double>& dz,
        double z0 = 0.0) {
    tetrad::initGlobalDefaults(&globals, made);
    tetrad::initMaterialDefaults(&material, 1, made);
    grid = std::make_unique<grid_GridRect>(0.0, 0.0, z0, dx.data(), int(dx.size()), dy.data(),
                                           int(dy.size()), dz.data(), int(dz.size()));
    grid->createCellAttributes();
    for (int id = 1; id <= grid->getNumCells(); ++id) {
      AttributeSet* set = grid->getCellById(id)->getAttributes();
      set->setParent(&globals);
      TetradConstants::setMaterial(set, &material);
    }
  }
  ~Model() { grid.reset(); }

  tetrad::TetradModel view() const { return {grid.get(), const_cast<AttributeSet*>(&globals)}; }

  // A constant value the model keeps alive.
  Value* constant(double c) {
    values.push_back(std::make_unique<ValueConst>(c));
    return values.back().get();
  }
  AttributeSet* cellSet(int i, int j, int k) const {
    return grid->getCellByIndex(i, j, k)->getAttributes();
  }
};

// The 10 x 5 x 3 model of the golden files: widths 10 .. 100 in x, 20 .. 24
// in y, layers 5, 10 and 15 thick with the bottom at -100.5.
inline std::unique_ptr<Model> goldenModel() {
  return std::make_unique<Model>(std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                                 std::vector<double>{20, 21, 22, 23, 24},
                                 std::vector<double>{5, 10, 15}, -100.5);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A golden file of the test tree (stored with LF) in the CR LF form of the
// written files.
inline std::string golden(const std::string& name) {
  std::string lf = readFile(std::string(VANDRILE_TETRAD_GOLDEN_DIR) + "/" + name);
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// The text the writers give for a model.
inline std::string intersimText(const tetrad::TetradModel& model) {
  tetrad::StringSink sink;
  tetrad::writeIntersim(sink, model);
  return sink.text;
}
inline std::string mainText(const tetrad::TetradModel& model,
                            const std::string& intersimName = "case.is") {
  tetrad::StringSink sink;
  tetrad::writeMainInput(sink, model, intersimName);
  return sink.text;
}

}  // namespace tetradtest
