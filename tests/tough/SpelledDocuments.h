#pragma once

// Stored TOUGH documents of every record version, spelled value by value from
// the object-file layout and each class's record, without the document's own
// writer: the reader is checked against the layout, not against what our
// writer happens to produce.
//
// SpelledFile lays out an object file: the header, the values in the order
// written, the object table (indices in order of first reference, each body
// written once: a top-level reference is followed by the bodies of every
// object it indexed), and the trailer that names each object's class. It
// gives the same sequence in the text form (one value a line) and in the
// binary form (little-endian int32 and doubles). The objects' bodies are
// spelled field by field below.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace spelled {

class SpelledFile {
 public:
  using Body = std::function<void(SpelledFile&)>;

  // Declares an object the file may refer to: its class key and its body.
  void object(const std::string& name, const std::string& key, Body body) {
    objects_[name] = Object{key, std::move(body)};
  }

  void i(int32_t value) { values_.emplace_back(value); }
  void d(double value) { values_.emplace_back(value); }
  // A byte string (its length is written by the body where the record has it).
  void bytes(const std::string& text) { values_.emplace_back(text); }

  // A deferred reference: the index (-1 for ""); at the top level the bodies
  // of the objects it indexed follow at once.
  void ref(const std::string& name) {
    if (name.empty()) return i(-1);
    i(indexOf(name));
    if (depth_ == 0) {
      ++depth_;
      drain();
      --depth_;
    }
  }

  // A string member in place: the form marker, then an inline reference to a
  // new text buffer of one holder, whose body follows at once (version 0,
  // holder count, length, the bytes).
  void str(const std::string& text) {
    i(-1);
    const std::string name = "$text" + std::to_string(texts_++);
    objects_[name] = Object{"class StringBuffer", nullptr};
    const int index = indexOf(name);
    done_.push_back(index);
    i(index);
    i(0);
    i(1);
    i(static_cast<int32_t>(text.size()));
    bytes(text);
  }

  // A point member in place: three doubles.
  void point(double x, double y, double z) {
    d(x);
    d(y);
    d(z);
  }

  std::string textForm() const {
    std::string data;
    for (const Value& value : values_) data += textOf(value);
    for (const Value& value : trailer()) data += textOf(value);
    // "-1", then the trailer's position over a line of ten blanks.
    const std::string head = "-1\n";
    const size_t placeholder = 11;
    const size_t dataStart = head.size() + placeholder;
    const size_t trailerAt = dataStart + dataTextSize();
    std::string offset = std::to_string(trailerAt) + "\n";
    offset.resize(10, ' ');
    return head + offset + "\n" + data;
  }

  std::string binaryForm() const {
    std::string data;
    for (const Value& value : values_) data += binaryOf(value);
    const size_t trailerAt = 8 + data.size();
    for (const Value& value : trailer()) data += binaryOf(value);
    return binaryOf(int32_t{-1}) + binaryOf(static_cast<int32_t>(trailerAt)) + data;
  }

 private:
  using Value = std::variant<int32_t, double, std::string>;
  struct Object {
    std::string key;
    Body body;
  };

  int indexOf(const std::string& name) {
    for (size_t k = 0; k < table_.size(); ++k)
      if (table_[k] == name) return static_cast<int>(k);
    if (objects_.count(name) == 0) throw std::logic_error("no object named " + name);
    table_.push_back(name);
    return static_cast<int>(table_.size() - 1);
  }

  bool isDone(int index) const {
    for (int d : done_)
      if (d == index) return true;
    return false;
  }

  // Bodies in index order; bodies index more objects as they go.
  void drain() {
    while (cursor_ < table_.size()) {
      const int index = static_cast<int>(cursor_++);
      if (isDone(index)) continue;
      Object& object = objects_.at(table_[static_cast<size_t>(index)]);
      ++depth_;
      object.body(*this);
      --depth_;
    }
  }

  std::vector<Value> trailer() const {
    std::vector<std::string> keys;
    std::vector<int32_t> nameIndex;
    for (const std::string& name : table_) {
      const std::string& key = objects_.at(name).key;
      size_t k = 0;
      while (k < keys.size() && keys[k] != key) ++k;
      if (k == keys.size()) keys.push_back(key);
      nameIndex.push_back(static_cast<int32_t>(k));
    }
    std::vector<Value> out;
    out.emplace_back(static_cast<int32_t>(keys.size()));
    for (const std::string& key : keys) {
      out.emplace_back(static_cast<int32_t>(key.size()));
      out.emplace_back(key);
    }
    out.emplace_back(static_cast<int32_t>(table_.size()));
    for (int32_t k : nameIndex) out.emplace_back(k);
    return out;
  }

  size_t dataTextSize() const {
    size_t size = 0;
    for (const Value& value : values_) size += textOf(value).size();
    return size;
  }

  static std::string textOf(const Value& value) {
    if (const auto* n = std::get_if<int32_t>(&value)) return std::to_string(*n) + "\n";
    if (const auto* x = std::get_if<double>(&value)) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.15g", *x);
      return std::string(buffer) + "\n";
    }
    return std::get<std::string>(value) + "\n";
  }

  static std::string binaryOf(const Value& value) {
    std::string out;
    auto little = [&out](uint64_t bits, int count) {
      for (int k = 0; k < count; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
    };
    if (const auto* n = std::get_if<int32_t>(&value)) {
      little(static_cast<uint32_t>(*n), 4);
    } else if (const auto* x = std::get_if<double>(&value)) {
      uint64_t bits = 0;
      std::memcpy(&bits, x, sizeof bits);
      little(bits, 8);
    } else {
      out = std::get<std::string>(value);
    }
    return out;
  }

  std::map<std::string, Object> objects_;
  std::vector<std::string> table_;
  std::vector<int> done_;
  std::vector<Value> values_;
  size_t cursor_ = 0;
  int depth_ = 0;
  int texts_ = 0;
};

// One attribute of a set: its class, name and value (an int, a double, a
// text, or the name of the object a pointer attribute refers to).
struct Attribute {
  enum Kind { Int, Double, Text, Pointer } kind;
  std::string name;
  double number = 0.0;
  std::string text;  // the text, or the object's name
};
inline Attribute intAttr(const std::string& name, int value) {
  return {Attribute::Int, name, double(value), {}};
}
inline Attribute doubleAttr(const std::string& name, double value) {
  return {Attribute::Double, name, value, {}};
}
inline Attribute textAttr(const std::string& name, const std::string& value) {
  return {Attribute::Text, name, 0.0, value};
}
// "class Attr<class Value *>" or "class Attr<class AttributeSet *>".
inline Attribute valueAttr(const std::string& name, const std::string& object) {
  return {Attribute::Pointer, name, 0.0, "Value:" + object};
}
inline Attribute setAttr(const std::string& name, const std::string& object) {
  return {Attribute::Pointer, name, 0.0, "AttributeSet:" + object};
}

// A set record: the parent reference, the form marker -1, the reference to
// its buffer. The buffer record: version 0, its holder count, the entry
// count, then per entry the name in place and a reference to the attribute.
// An attribute record: the form marker -1, its holder count, its name in
// place, its value.
inline void declareSet(SpelledFile& f, const std::string& name, const std::string& parent,
                       const std::vector<Attribute>& attributes) {
  const std::string buffer = name + ".buffer";
  f.object(name, "class AttributeSet", [=](SpelledFile& s) {
    s.ref(parent);
    s.i(-1);
    s.ref(buffer);
  });
  f.object(buffer, "class AttributeSetBuf", [=](SpelledFile& s) {
    s.i(0);
    s.i(1);
    s.i(static_cast<int32_t>(attributes.size()));
    for (size_t k = 0; k < attributes.size(); ++k) {
      s.str(attributes[k].name);
      s.ref(buffer + "." + std::to_string(k));
    }
  });
  for (size_t k = 0; k < attributes.size(); ++k) {
    const Attribute a = attributes[k];
    std::string key;
    switch (a.kind) {
      case Attribute::Int:
        key = "class Attr<int>";
        break;
      case Attribute::Double:
        key = "class Attr<double>";
        break;
      case Attribute::Text:
        key = "class Attr<class util_String>";
        break;
      case Attribute::Pointer:
        key = a.text.rfind("Value:", 0) == 0 ? "class Attr<class Value *>"
                                             : "class Attr<class AttributeSet *>";
        break;
    }
    f.object(buffer + "." + std::to_string(k), key, [a](SpelledFile& s) {
      s.i(-1);
      s.i(1);
      s.str(a.name);
      switch (a.kind) {
        case Attribute::Int:
          s.i(static_cast<int32_t>(a.number));
          break;
        case Attribute::Double:
          s.d(a.number);
          break;
        case Attribute::Text:
          s.str(a.text);
          break;
        case Attribute::Pointer:
          s.ref(a.text.substr(a.text.find(':') + 1));
          break;
      }
    });
  }
}

// A constant value: its constant.
inline void declareConstant(SpelledFile& f, const std::string& name, double constant) {
  f.object(name, "class ValueConst", [constant](SpelledFile& s) { s.d(constant); });
}

// What each stored version holds: two materials ROCK1 and ROCK2; a model
// whose outer region has two shells of an isolated vertex each, (0, 0, -40) and
// (10, 10, 5), so that its box spans z -40 to 5, with its global set
// (TOUGH_GF 1.5); a 2 x 2 x 2 rectilinear grid (x 0 4 10, y 0 5 10, z -30 -20
// 0: above the model's bottom) whose cells' sets lie over ROCK1, the first
// with its own buffer, the other seven sharing one empty buffer. By version:
// no module (1001); an EOS3 whose first cell keeps X1 = 2e5 under its old key
// (1002 with the module's older body of mode 1 with diffusion, 1003); an EOS1
// (1004, 1005); an ECO2 of mode 3 with a TOUGHREACT model of version 1002
// (one initial water zone, one primary species, their entry of ICON 2),
// whose first cell holds format 1 (solid salt 0.2, CO2 0.05) and whose
// global set holds the brine parameters 2, 3, 4, 6 and 7 (1006); an ECO2N of
// mode 2 and no grid (1007). From 1005 on one extra cell (id 9 at z -60, its
// set over the global set with its own material layer and TOUGH_VolFactor
// 250), connected to grid cell 5 where the record has a grid. tag is the
// record's version tag (another value for an unknown record). Without
// setLinks no set is reached only through an attribute (attributes own
// nothing, so such a set is the caller's to free): the TOUGHREACT model of
// 1006 has no zone and no species, and the extra cell no material layer.
// With gridConnection the extra cell of 1007 is connected to grid cell 5 as
// well, although that record holds no grid: the file then carries cell 5 as
// the connection's end, with a set of its own (TOUGH_POR 0.3, EOS_VAR_1 a
// value 3e5, a material layer), as a document's writer saves it. With
// materialVariables ROCK1 of 1006, the root of every grid cell's chain,
// holds the module's variables 5 and 6 (0.3 and 0.07) itself. share lets
// grid cell 1 of a record with grid and extra cell (1005, 1006) meet the
// extra cell's set, as only a crafted file does: as its own set, or held
// under its TOUGH material key.
enum class ExtraSetShare { kNone, kCellSet, kCellMaterial };

inline SpelledFile document(int version, int tag, bool setLinks = true, bool gridConnection = false,
                            bool materialVariables = false,
                            ExtraSetShare share = ExtraSetShare::kNone) {
  SpelledFile f;
  std::vector<Attribute> rock1 = {textAttr("TOUGH_MATNAME", "ROCK1")};
  if (materialVariables && version == 1006) {
    rock1.push_back(valueAttr("EOS_VAR_5", "rock1var5"));
    rock1.push_back(valueAttr("EOS_VAR_6", "rock1var6"));
    declareConstant(f, "rock1var5", 0.3);
    declareConstant(f, "rock1var6", 0.07);
  }
  declareSet(f, "rock1", "", rock1);
  declareSet(f, "rock2", "", {textAttr("TOUGH_MATNAME", "ROCK2")});

  // ResModel: the topology model, the global set, six doubles 0.0.
  f.object("model", "class ResModel", [](SpelledFile& s) {
    s.ref("top");
    s.ref("globals");
    for (int k = 0; k < 6; ++k) s.d(0.0);
  });
  // TopModel: marker -2, id, the region, vertex, face and edge lists, the
  // outer region.
  f.object("top", "class TopModel", [](SpelledFile& s) {
    s.i(-2);
    s.i(1);
    s.i(1);
    s.ref("region");
    s.i(2);
    s.ref("vertex1");
    s.ref("vertex2");
    s.i(0);
    s.i(0);
    s.ref("region");
  });
  // TopRegion: marker -2, id, shells, its parameter set (none), no user ids.
  f.object("region", "class TopRegion", [](SpelledFile& s) {
    s.i(-2);
    s.i(1);
    s.i(2);
    s.ref("shell1");
    s.ref("shell2");
    s.ref("");
    s.i(0);
    s.ref("");
  });
  for (int v = 1; v <= 2; ++v) {
    const std::string n = std::to_string(v);
    // Shell: id, its vertex uses, edge uses and face uses.
    f.object("shell" + n, "class Shell", [n, v](SpelledFile& s) {
      s.i(v);
      s.i(1);
      s.ref("use" + n);
      s.i(0);
      s.i(0);
    });
    // VertexUse: id, its disks. Disk: id, its first link. Link: id, disk,
    // next around the disk (itself), next along the loop (itself), mate,
    // edge use and loop (none): an isolated vertex.
    f.object("use" + n, "class VertexUse", [n, v](SpelledFile& s) {
      s.i(v);
      s.i(1);
      s.ref("disk" + n);
    });
    f.object("disk" + n, "class Disk", [n, v](SpelledFile& s) {
      s.i(v);
      s.ref("link" + n);
    });
    f.object("link" + n, "class Link", [n, v](SpelledFile& s) {
      s.i(v);
      s.ref("disk" + n);
      s.ref("link" + n);
      s.ref("link" + n);
      s.ref("");
      s.ref("");
      s.ref("");
    });
    // TopVertex: marker -2, id, its uses, the position in place and a null
    // reference, no user ids.
    f.object("vertex" + n, "class TopVertex", [n, v](SpelledFile& s) {
      s.i(-2);
      s.i(v);
      s.i(1);
      s.ref("use" + n);
      if (v == 1)
        s.point(0, 0, -40);
      else
        s.point(10, 10, 5);
      s.ref("");
      s.i(0);
      s.ref("");
    });
  }
  std::vector<Attribute> globals = {doubleAttr("TOUGH_GF", 1.5)};
  if (version == 1006)
    for (int p : {2, 3, 4, 6, 7})
      globals.push_back(doubleAttr("TOUGH_EWASG_" + std::to_string(p), p + 0.5));
  declareSet(f, "globals", "", globals);

  // grid_GridXYZ: counts, the x, y and z gridlines, the cell count, the
  // cells, the axis factors, the grid type.
  const double xs[] = {0, 4, 10};
  const double ys[] = {0, 5, 10};
  const double zs[] = {-30, -20, 0};
  f.object("grid", "class grid_GridXYZ", [=](SpelledFile& s) {
    for (int k = 0; k < 3; ++k) s.i(2);
    for (const double* lines : {xs, ys, zs})
      for (int k = 0; k < 3; ++k) s.d(lines[k]);
    s.i(8);
    for (int id = 1; id <= 8; ++id) s.ref("cell" + std::to_string(id));
    for (int k = 0; k < 3; ++k) s.d(1.0);
    s.i(0);
  });
  // grid_CellXYZ: id, centre, set, half sizes.
  for (int id = 1; id <= 8; ++id) {
    const int i = (id - 1) % 2;
    const int j = (id - 1) / 2 % 2;
    const int k = (id - 1) / 4;
    const std::string set = id == 1 && share == ExtraSetShare::kCellSet
                                ? std::string("extraset")
                                : "cellset" + std::to_string(id);
    f.object("cell" + std::to_string(id), "class grid_CellXYZ", [=](SpelledFile& s) {
      s.i(id);
      s.point((xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2, (zs[k] + zs[k + 1]) / 2);
      s.ref(set);
      s.point((xs[i + 1] - xs[i]) / 2, (ys[j + 1] - ys[j]) / 2, (zs[k + 1] - zs[k]) / 2);
    });
  }
  std::vector<Attribute> first;
  if (version == 1002 || version == 1003) {
    first.push_back(valueAttr("TOUGH_EOS3_X1", "x1"));
    declareConstant(f, "x1", 2.0e5);
  } else if (version == 1006) {
    first.push_back(intAttr("EOS_FORMAT", 1));
    const std::pair<int, double> vars[] = {{1, 1e5}, {2, 150.0}, {5, 0.2}, {6, 0.05}};
    for (const auto& [index, x] : vars) {
      const std::string value = "var" + std::to_string(index);
      first.push_back(valueAttr("EOS_VAR_" + std::to_string(index), value));
      declareConstant(f, value, x);
    }
  }
  if (share == ExtraSetShare::kCellMaterial) first.push_back(setAttr("TOUGH_Material", "extraset"));
  declareSet(f, "cellset1", "rock1", first);
  // Cells 2 to 8: sets over ROCK1 that share one empty buffer of 7 holders.
  for (int id = 2; id <= 8; ++id)
    f.object("cellset" + std::to_string(id), "class AttributeSet", [](SpelledFile& s) {
      s.ref("rock1");
      s.i(-1);
      s.ref("shared");
    });
  f.object("shared", "class AttributeSetBuf", [](SpelledFile& s) {
    s.i(0);
    s.i(7);
    s.i(0);
  });
  const bool connectGrid = gridConnection && version == 1007;
  if (connectGrid) {
    declareSet(f, "cellset5", "rock1",
               {doubleAttr("TOUGH_POR", 0.3), valueAttr("EOS_VAR_1", "var5"),
                setAttr("TOUGH_Material", "cell5material")});
    declareConstant(f, "var5", 3e5);
    declareSet(f, "cell5material", "rock1", {doubleAttr("TOUGH_DROK", 2700.0)});
  }

  // Modules. EOS3 and EOS1: their tag 1002, then the common body: version
  // 1002, mode, the diffusion table (2 x 2), no TOUGHREACT model. The older
  // EOS3 body (tag 1001): mode, diffusion flag, table. ECO2 and ECO2N: tag
  // 1001, then the common body with a 3 x 3 table.
  auto common = [](SpelledFile& s, int mode, int cells, const std::string& react) {
    s.i(1002);
    s.i(mode);
    for (int c = 0; c < cells; ++c) s.d(0.0);
    s.i(react.empty() ? 0 : 1);
    if (!react.empty()) s.ref(react);
  };
  std::string module;
  if (version == 1002) {
    module = "eos3";
    f.object(module, "class EOS3", [](SpelledFile& s) {
      s.i(1001);
      s.i(1);
      s.i(1);
      for (int c = 0; c < 4; ++c) s.d(0.0);
    });
  } else if (version == 1003) {
    module = "eos3";
    f.object(module, "class EOS3", [common](SpelledFile& s) {
      s.i(1002);
      common(s, 1, 4, "");
    });
  } else if (version == 1004 || version == 1005) {
    module = "eos1";
    f.object(module, "class EOS1", [common](SpelledFile& s) {
      s.i(1002);
      common(s, 0, 4, "");
    });
  } else if (version == 1006) {
    module = "eco2";
    f.object(module, "class ECO2", [common](SpelledFile& s) {
      s.i(1001);
      common(s, 3, 9, "react");
    });
    // T2React of version 1002: its global set and its empty set, the 8 zone
    // lists, the 5 component lists, the entries of the five zone and
    // component pairs (here only initial water x primary species has a
    // zone and a species), and each mineral's mechanisms (no minerals).
    f.object("react", "class T2React", [setLinks](SpelledFile& s) {
      s.i(1002);
      s.ref("reactglobals");
      s.ref("nullattr");
      s.i(8);
      s.i(setLinks ? 1 : 0);
      if (setLinks) s.ref("zone");
      for (int k = 1; k < 8; ++k) s.i(0);
      s.i(5);
      s.i(setLinks ? 1 : 0);
      if (setLinks) s.ref("species");
      for (int k = 1; k < 5; ++k) s.i(0);
      if (setLinks) s.ref("entry");
    });
    declareSet(f, "reactglobals", "", {});
    declareSet(f, "nullattr", "", {});
    declareSet(f, "zone", "", {textAttr("T2REACT_Zone_ZONE_NAME", "water1")});
    declareSet(f, "species", "", {textAttr("T2REACT_ChemComp_NAME", "h2o")});
    declareSet(f, "entry", "",
               {setAttr("T2REACT_Zone_BASIS", "species"), intAttr("T2REACT_Zone_ICON", 2)});
  } else if (version == 1007) {
    module = "eco2n";
    f.object(module, "class ECO2N", [common](SpelledFile& s) {
      s.i(1001);
      common(s, 2, 9, "");
    });
  }

  // grid_ExtraCell: the cell part, the connection count, the connections.
  // grid_ConnectionEx: index, first and second cell, orientation, area, d1,
  // d2, betaX, sigmaX.
  const bool gridInRecord = version <= 1006;
  const bool connected = gridInRecord || connectGrid;
  f.object("extra", "class grid_ExtraCell", [connected](SpelledFile& s) {
    s.i(9);
    s.point(5, 5, -60);
    s.ref("extraset");
    s.i(connected ? 1 : 0);
    if (connected) s.ref("connection");
  });
  f.object("connection", "class grid_ConnectionEx", [](SpelledFile& s) {
    s.i(1);
    s.ref("extra");
    s.ref("cell5");
    s.i(3);
    s.d(20.0);
    s.d(30.0);
    s.d(5.0);
    s.d(-1.0);
    s.d(0.0);
  });
  std::vector<Attribute> extra = {doubleAttr("TOUGH_VolFactor", 250.0)};
  if (setLinks) extra.insert(extra.begin(), setAttr("TOUGH_Material", "extramaterial"));
  declareSet(f, "extraset", "globals", extra);
  declareSet(f, "extramaterial", "", {});

  // The document record: tag, the extra int (1006 on), the materials, the
  // model, the grid (up to 1006), the material counter; then the module
  // (1002 on) and the extra cells (1005 on).
  f.i(tag);
  if (version >= 1006) f.i(0);
  f.i(2);
  f.ref("rock1");
  f.ref("rock2");
  f.ref("model");
  if (gridInRecord) f.ref("grid");
  f.i(2);
  if (version >= 1002) f.ref(module);
  if (version >= 1005) {
    f.i(1);
    f.ref("extra");
  }
  return f;
}

}  // namespace spelled
