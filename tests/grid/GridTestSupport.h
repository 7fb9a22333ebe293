#pragma once

// Helpers of the grid tests: a holder object that refers to others (as a
// document does), older-form record writers, and a converter of binary
// object files to the older object-file format.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/GridCreators.h"
#include "grid/grid_ExtraCell.h"
#include "grid/grid_Grid.h"
#include "grid/grid_GridShiftZ.h"
#include "objdb/AttributeSet.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/db_ObjectStream.h"
#include "valuebase/PolyFunc.h"

namespace gridtest {

inline void registerAll() {
  registerObjdbCreators();
  registerAttributeCreators();
  registerPolyFuncCreators();
  registerGridCreators();
}

// Refers to a list of objects it owns, like a document holding its grid.
class Holder final : public db_Persistent {
 public:
  static constexpr const char* kClassKey = "class test_Holder";
  std::vector<db_Persistent*> objects;

  ~Holder() override {
    for (db_Persistent* object : objects) delete object;
  }
  // A failed read deletes what it made itself.
  void abandonRead() override { objects.clear(); }
  void write(db_ObjectStream& stream) override {
    stream.writeInt(static_cast<int32_t>(objects.size()));
    for (db_Persistent* object : objects) stream.writeRef(object);
  }
  void read(db_ObjectStream& stream) override {
    int32_t n = 0;
    stream.readInt(n);
    stream.checkCount(n, 2);
    objects.assign(static_cast<size_t>(n), nullptr);
    for (db_Persistent*& object : objects) stream.readRef(object);
  }
  const char* className() const override { return kClassKey; }
};

// Writes a grid the way older programs did: a rectilinear grid without axis
// factors and grid type, or a shifted-Z grid without marker and grid type.
// The reader makes the real grid class from the class key.
class OlderGridWriter final : public db_Persistent {
 public:
  OlderGridWriter(grid_GridRect* grid, bool shifted) : grid_(grid), shifted_(shifted) {}
  ~OlderGridWriter() override { delete grid_; }
  void write(db_ObjectStream& stream) override {
    const int axes = shifted_ ? 2 : 3;
    stream.writeInt(grid_->getNX());
    stream.writeInt(grid_->getNY());
    stream.writeInt(grid_->getNZ());
    for (int axis = 0; axis < axes; ++axis) {
      for (int i = 0; i < grid_->getNumGridlines(axis); ++i)
        stream.writeDouble(grid_->getGridline(axis, i));
    }
    stream.writeInt(grid_->getNumCells());
    for (int id = 1; id <= grid_->getNumCells(); ++id) stream.writeRef(grid_->getCellById(id));
  }
  void read(db_ObjectStream&) override {}
  const char* className() const override {
    return shifted_ ? grid_GridShiftZ::kClassKey : grid_GridRect::kClassKey;
  }

 private:
  grid_GridRect* grid_;
  bool shifted_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites a binary object file of the current format in the older format:
// the trailer offset first (no -1), and a trailer naming every object's class.
inline void convertToOlderFormat(const std::string& path) {
  const std::string bytes = readBytes(path);
  auto intAt = [&](size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto putInt = [](std::string& out, int32_t v) { out.append(reinterpret_cast<char*>(&v), 4); };
  if (intAt(0) != -1) throw std::runtime_error("not a current binary object file");
  const auto trailer = static_cast<size_t>(intAt(4));
  const std::string data = bytes.substr(8, trailer - 8);
  size_t at = trailer;
  const int32_t nameCount = intAt(at);
  at += 4;
  std::vector<std::string> names;
  for (int32_t i = 0; i < nameCount; ++i) {
    const auto length = static_cast<size_t>(intAt(at));
    names.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  const int32_t objects = intAt(at);
  at += 4;
  std::string out;
  putInt(out, static_cast<int32_t>(4 + data.size()));
  out += data;
  putInt(out, objects);
  for (int32_t i = 0; i < objects; ++i) {
    const std::string& name = names[static_cast<size_t>(intAt(at + 4 * static_cast<size_t>(i)))];
    putInt(out, static_cast<int32_t>(name.size()));
    out += name;
  }
  writeBytes(path, out);
}

}  // namespace gridtest
