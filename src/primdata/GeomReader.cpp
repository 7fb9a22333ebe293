#include "primdata/GeomReader.h"
#include "primdata/detail/VectorOps.h"

#include "io/DataReadStream.h"
#include "io/IDataInput.h"
#include "primdata/CompPrimSrc.h"
#include "primdata/PrimTessellator.h"
#include "primdata/PrimitiveCollection.h"
#include "render/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace primdata {

namespace {

using vecops::sub;

using Vec2 = themath::Scalar2<float>;
using Vec3 = themath::Scalar3<float>;
using Color = themath::Scalar4<float>;

// The input as the reader sees it: every read is first checked against the
// bytes the stream holds, so a short or damaged stream fails here with the
// reader's own error, and counts can be checked before they are allocated.
//
// Over a typed byte stream (DataReadStream, whose byte order is known) the
// bytes are fetched in blocks and the values taken from the block: a value
// then costs a copy and a comparison instead of three calls through the
// byte-stream interfaces. A block never reaches past the stream's size nor
// past what the stream holds without going back to its source (available()),
// and giveBack() returns what was fetched and not used. Over any other input
// each value is read through that input's own typed reads.
class BoundedInput final : public IDataInput {
 public:
  BoundedInput(IDataInput& in, uint64_t size)
      : in_(in), stream_(dynamic_cast<DataReadStream*>(&in)), unfetched_(size) {
    if (stream_ != nullptr) swap_ = stream_->byteOrder() != nativeByteOrder();
  }
  BoundedInput(const BoundedInput&) = delete;
  BoundedInput& operator=(const BoundedInput&) = delete;

  uint64_t left() const { return unfetched_ + buffered(); }
  // Whether count items of at least itemBytes each can still follow.
  bool holds(uint32_t count, uint32_t itemBytes) const {
    return uint64_t{count} * itemBytes <= left();
  }

  // One value of type T (an arithmetic type; bool through readBool).
  template <class T>
  T get() {
    if (buffered() >= sizeof(T)) [[likely]] {
      const T value = load<T>(cur_);
      cur_ += sizeof(T);
      return value;
    }
    return getSlow<T>();
  }

  // n values of type E stored one after another at out (which may be an
  // array of structures made of E alone, such as points).
  template <class E>
  void getArray(void* out, uint64_t n) {
    if (n == 0) return;
    if (!swap_ && n <= buffered() / sizeof(E)) [[likely]] {
      std::memcpy(out, cur_, n * sizeof(E));
      cur_ += n * sizeof(E);
      return;
    }
    getArraySlow<E>(static_cast<unsigned char*>(out), n);
  }

  // Moves the input back over the bytes fetched and not used, so that it
  // stands just after the last byte the reader took.
  void giveBack() {
    if (stream_ == nullptr || buffered() == 0) return;
    stream_->seek(stream_->position() - static_cast<int64_t>(buffered()));
    unfetched_ += buffered();
    cur_ = end_ = nullptr;
  }

  void readFully(void* buffer, std::uint64_t count) override {
    if (stream_ == nullptr) {
      take(count);
      in_.readFully(buffer, count);
      return;
    }
    if (count > left()) endsEarly();
    copyOut(static_cast<unsigned char*>(buffer), count);
  }
  bool readBool() override { return get<uint8_t>() != 0; }
  std::uint8_t readByte() override { return get<uint8_t>(); }
  char readChar() override { return get<char>(); }
  char16_t readWChar() override { return get<char16_t>(); }
  double readDouble() override { return get<double>(); }
  float readFloat() override { return get<float>(); }
  std::int32_t readInt() override { return get<std::int32_t>(); }
  std::uint32_t readUInt() override { return get<std::uint32_t>(); }
  std::int64_t readLong() override { return get<std::int64_t>(); }
  std::uint64_t readULong() override { return get<std::uint64_t>(); }
  std::int16_t readShort() override { return get<std::int16_t>(); }
  std::uint16_t readUShort() override { return get<std::uint16_t>(); }
  // The stream has no strings; a string would have no size to check first.
  void readWStringInto(std::u16string&) override {
    throw GeomStreamError("geometry stream: strings are not part of the format");
  }
  void readStringInto(std::string&) override {
    throw GeomStreamError("geometry stream: strings are not part of the format");
  }

 private:
  // Large enough that fetching costs nothing per record, small enough to
  // stay in the first-level cache with the records being built.
  static constexpr std::size_t kBlock = 16 << 10;

  [[noreturn]] static void endsEarly() { throw GeomStreamError("geometry stream ends early"); }

  std::size_t buffered() const { return static_cast<std::size_t>(end_ - cur_); }

  template <class T>
  T load(const unsigned char* p) const {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if constexpr (sizeof(T) == 1) {
      T value;
      std::memcpy(&value, p, 1);
      return value;
    } else {
      using Word = std::conditional_t<sizeof(T) == 2, uint16_t,
                                      std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
      static_assert(sizeof(Word) == sizeof(T));
      Word word;
      std::memcpy(&word, p, sizeof word);
      if (swap_) {
        if constexpr (sizeof(T) == 2) {
          word = __builtin_bswap16(word);
        } else if constexpr (sizeof(T) == 4) {
          word = __builtin_bswap32(word);
        } else {
          word = __builtin_bswap64(word);
        }
      }
      T value;
      std::memcpy(&value, &word, sizeof value);
      return value;
    }
  }

  template <class E>
  [[gnu::noinline]] void getArraySlow(unsigned char* out, uint64_t n) {
    if (stream_ == nullptr) {
      for (uint64_t k = 0; k < n; ++k) {
        const E value = get<E>();
        std::memcpy(out + k * sizeof(E), &value, sizeof(E));
      }
      return;
    }
    if (n > left() / sizeof(E)) endsEarly();
    copyOut(out, n * sizeof(E));
    if (sizeof(E) > 1 && swap_) {
      for (uint64_t k = 0; k < n; ++k) {
        const E value = load<E>(out + k * sizeof(E));
        std::memcpy(out + k * sizeof(E), &value, sizeof(E));
      }
    }
  }

  template <class T>
  [[gnu::noinline]] T getSlow() {
    if (stream_ != nullptr) {
      fill(sizeof(T));
      return get<T>();
    }
    take(sizeof(T));
    if constexpr (std::is_same_v<T, uint8_t>) {
      return in_.readByte();
    } else if constexpr (std::is_same_v<T, char>) {
      return in_.readChar();
    } else if constexpr (std::is_same_v<T, char16_t>) {
      return in_.readWChar();
    } else if constexpr (std::is_same_v<T, double>) {
      return in_.readDouble();
    } else if constexpr (std::is_same_v<T, float>) {
      return in_.readFloat();
    } else if constexpr (std::is_same_v<T, int32_t>) {
      return in_.readInt();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
      return in_.readUInt();
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return in_.readLong();
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      return in_.readULong();
    } else if constexpr (std::is_same_v<T, int16_t>) {
      return in_.readShort();
    } else {
      static_assert(std::is_same_v<T, uint16_t>);
      return in_.readUShort();
    }
  }

  // Counts bytes read straight from the input.
  void take(uint64_t count) {
    if (count > unfetched_) endsEarly();
    unfetched_ -= count;
  }

  // Makes at least need bytes buffered (a value of at most 8 bytes): keeps what is
  // left of the block and fetches up to a block more.
  void fill(std::size_t need) {
    const std::size_t kept = buffered();
    if (need - kept > unfetched_) endsEarly();
    if (!block_) {
      // A small stream needs no whole block.
      blockSize_ = static_cast<std::size_t>(std::min<uint64_t>(kBlock, left()));
      block_ = std::make_unique_for_overwrite<unsigned char[]>(blockSize_);
    }
    const int64_t available = stream_->available();
    uint64_t want = blockSize_ - kept;
    if (available >= 0) want = std::min(want, static_cast<uint64_t>(available));
    want = std::min(std::max<uint64_t>(want, need - kept), unfetched_);
    if (kept != 0) std::memmove(block_.get(), cur_, kept);
    cur_ = block_.get();
    end_ = cur_ + kept;
    in_.readFully(block_.get() + kept, want);
    unfetched_ -= want;
    end_ += want;
  }

  // Copies size bytes (checked against left()) from the block and then
  // straight from the input.
  void copyOut(unsigned char* out, uint64_t size) {
    const std::size_t fromBlock = static_cast<std::size_t>(std::min<uint64_t>(size, buffered()));
    if (fromBlock != 0) std::memcpy(out, cur_, fromBlock);
    cur_ += fromBlock;
    if (size > fromBlock) {
      take(size - fromBlock);
      in_.readFully(out + fromBlock, size - fromBlock);
    }
  }

  IDataInput& in_;
  // Null when values are read one by one through in_.
  DataReadStream* stream_;
  bool swap_ = false;
  // Bytes of the stream not yet fetched from in_.
  uint64_t unfetched_;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t blockSize_ = 0;
  const unsigned char* cur_ = nullptr;
  const unsigned char* end_ = nullptr;
};

Vec3 readPoint(BoundedInput& in) {
  Vec3 p;
  in.getArray<float>(&p, 3);
  return p;
}

Color readColor(BoundedInput& in) {
  Color c;
  in.getArray<float>(&c, 4);
  return c;
}

MeshColor toBytes(const Color& c) {
  return {colorToByte(c.x), colorToByte(c.y), colorToByte(c.z), colorToByte(c.w)};
}

// The value of a per-vertex list for vertex k: none for an empty list, the
// one value for a list of one, else the k-th.
template <class T>
const T* byCountRule(const std::vector<T>& list, std::size_t k) {
  if (list.empty()) return nullptr;
  return list.size() == 1 ? &list[0] : &list[k];
}

// The face block of the record being read. The reader keeps one and reuses
// its lists, so that a record costs no allocation; set points at the
// reader's last set, valid until the next attribute block.
struct FaceBlock {
  MeshColor color;
  const PrimAttrSetRef* set = nullptr;
  std::vector<Vec2> texCoords;
  std::vector<Vec3> normals;
  std::vector<uint8_t> edgeFlags;
  bool ccw = true;
};

// The inputs of one attribute set, to reuse the last set made from equal
// inputs: a stream repeats one attribute block for long runs of records.
struct SetInputs {
  render::Material* material = nullptr;
  PrimAttrParams params;
  bool highlighted = false;
  int type = 0;
  bool opaque = true;
  bool operator==(const SetInputs&) const = default;
};

class Reader {
 public:
  Reader(GeomReader::IObjInput& objects, IDataInput& data, uint64_t size,
         const PrimAttrSetRef& base, int version, GeomReader::Report* report)
      : objects_(objects), in_(data, size), version_(version), report_(report) {
    if (version < 1 || version > 6) {
      throw GeomStreamError("geometry stream: format version " + std::to_string(version) +
                            " is not one of 1 to 6");
    }
    opaqueBase_ = base ? base : PrimAttrSetBuf::defaultRef();
    translucentBase_ = opaqueBase_;
    putBoolRef(opaqueBase_, PrimAttrSetBuf::OpaqueKey, true);
    putBoolRef(translucentBase_, PrimAttrSetBuf::OpaqueKey, false);
  }

  std::shared_ptr<IPrimitiveSource> read();

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw GeomStreamError("geometry stream, record " + std::to_string(record_) + ": " + what);
  }
  // A count of items of at least itemBytes each, checked against the bytes
  // left.
  uint32_t readCount(const char* what, uint32_t itemBytes) {
    const uint32_t count = in_.get<uint32_t>();
    if (!in_.holds(count, itemBytes)) [[unlikely]] {
      countFails(what, count);
    }
    return count;
  }
  [[noreturn, gnu::cold, gnu::noinline]] void countFails(const char* what, uint32_t count) const {
    fail(std::string(what) + " count " + std::to_string(count) + " exceeds the " +
         std::to_string(in_.left()) + " bytes left");
  }
  // A counted list of items made of E values alone, into list (its
  // capacity kept for the next list).
  template <class E, class T>
  void readList(const char* what, std::vector<T>& list) {
    static_assert(sizeof(T) % sizeof(E) == 0 && std::is_trivially_copyable_v<T>);
    const uint32_t count = readCount(what, sizeof(T));
    list.resize(count);
    if (count != 0) in_.getArray<E>(list.data(), uint64_t{count} * (sizeof(T) / sizeof(E)));
  }
  // A count of items made of E values alone, then the items, into a new
  // array.
  template <class E, class T>
  RefArray<T> readArray(const char* what) {
    static_assert(sizeof(T) % sizeof(E) == 0 && std::is_trivially_copyable_v<T>);
    const uint32_t count = readCount(what, sizeof(T));
    RefArray<T> array(count);
    in_.getArray<E>(array.data(), uint64_t{count} * (sizeof(T) / sizeof(E)));
    return array;
  }
  // The count rule: 0, 1 or a value for each of the vertices.
  void checkList(const char* what, std::size_t count, std::size_t vertices) const {
    if (count > 1 && count < vertices) [[unlikely]] {
      listFails(what, count, vertices);
    }
  }
  [[noreturn, gnu::cold, gnu::noinline]] void listFails(const char* what, std::size_t count,
                                                        std::size_t vertices) const {
    fail(std::string(what) + " list of " + std::to_string(count) + " for " +
         std::to_string(vertices) + " vertices");
  }

  // The answer stays valid until the next call.
  const PrimAttrSetRef& readAttrBlock(bool ccw, MeshColor& color, int type, bool hiddenEdges);
  // Into face_.
  void readFaceBlock(int type);
  void readPoint1();
  void readPolyline();
  void readLine();
  template <unsigned corners>
  void readFace(int type);
  void readPolygon();
  std::shared_ptr<Mesh> readMesh();
  // A channel of float items (or of bool flags, a byte each).
  template <class T>
  MeshChannel<T> readChannel(const char* what, const Mesh::Indices& indices);
  struct Groups {
    Mesh::AttrSets sets;
    MeshColors colors;
  };
  Groups readMeshAttrGroups(int type, const MeshFlags& winding, bool hiddenEdges,
                            uint64_t knownFaces);

  GeomReader::IObjInput& objects_;
  BoundedInput in_;
  int version_;
  GeomReader::Report* report_;
  uint64_t record_ = 0;
  PrimAttrSetRef opaqueBase_;
  PrimAttrSetRef translucentBase_;
  std::shared_ptr<PrimitiveCollection> collection_;
  SetInputs lastInputs_;
  PrimAttrSetRef lastSet_;
  FaceBlock face_;
  // A polygon's points, contour after contour, and its triangles.
  std::vector<Vec3> polygonPoints_;
  std::vector<uint32_t> contourSizes_;
  std::vector<TriPrim> polygonTriangles_;
};

std::shared_ptr<IPrimitiveSource> Reader::read() {
  // The hints only pre-size the collection; each is capped by the number of
  // the smallest records of its kind the stream could still hold.
  uint64_t hints[4];
  for (uint64_t& h : hints) h = in_.readUInt();
  const uint64_t left = in_.left();
  collection_ = std::make_shared<PrimitiveCollection>();
  collection_->reserve(std::min(hints[0], left / 73), std::min(hints[1], left / 61),
                       std::min(hints[2], left / 45), std::min(hints[3], left / 33));
  std::vector<std::shared_ptr<IPrimitiveSource>> meshes;
  for (;;) {
    const uint32_t tag = in_.readUInt();
    if (tag == EndTag) break;
    ++record_;
    switch (tag) {
      case PointTag:
        readPoint1();
        break;
      case PolylineTag:
        readPolyline();
        break;
      case LineTag:
        readLine();
        break;
      case TriangleTag:
        readFace<3>(TriangleType);
        break;
      case QuadTag:
        readFace<4>(QuadType);
        break;
      case PolygonTag:
        readPolygon();
        break;
      case MeshTag:
        if (auto mesh = readMesh(); mesh->primitiveCount() > 0) meshes.push_back(std::move(mesh));
        break;
      default:
        // An unknown tag is a bare word.
        break;
    }
  }
  in_.giveBack();
  if (auto rest = PrimitiveCollection::finish(std::move(collection_))) {
    meshes.push_back(std::move(rest));
  }
  if (meshes.empty()) return nullptr;
  if (meshes.size() == 1) return meshes.front();
  RefArray<std::shared_ptr<IPrimitiveSource>> sources(meshes.size());
  std::copy(meshes.begin(), meshes.end(), sources.begin());
  return std::make_shared<CompPrimSrc>(sources);
}

const PrimAttrSetRef& Reader::readAttrBlock(bool ccw, MeshColor& color, int type,
                                            bool hiddenEdges) {
  std::shared_ptr<render::Material> material;
  bool haveColor = true;
  Color c{};
  if (version_ <= 1) {
    material = objects_.material(in_);
    haveColor = in_.readBool();
    if (haveColor) c = readColor(in_);
  } else if (version_ == 2) {
    haveColor = in_.readBool();
    if (haveColor) {
      c = readColor(in_);
    } else {
      material = objects_.material(in_);
    }
  } else {
    c = readColor(in_);
    material = objects_.material(in_);
  }
  if (!haveColor) {
    // Without a colour of its own the block takes its material's diffuse
    // colour; without a material, the default material's.
    const render::Material& m = material ? *material : *PrimAttrSetBuf::defaultMaterial();
    c = m.getColor(render::materialprops::Diffuse, true);
  }
  color = toBytes(c);

  SetInputs inputs;
  inputs.material = material ? material.get() : PrimAttrSetBuf::defaultMaterial().get();
  PrimAttrParams& params = inputs.params;
  const float lineWidth = in_.get<float>();
  const uint32_t stipple = version_ >= 2 ? in_.get<uint32_t>() : 0x1FFFFu;
  const float pointSize = in_.get<float>();
  const int32_t flags = in_.get<int32_t>();
  // NaN sizes would make sets that never equal themselves.
  if (!std::isnan(lineWidth)) params.lineWidth = lineWidth;
  if (!std::isnan(pointSize)) params.pointSize = pointSize;
  params.stippleFactor = uint16_t(stipple >> 16);
  params.stipplePattern = uint16_t(stipple & 0xFFFFu);
  params.flags = uint8_t((hiddenEdges ? PrimAttrParams::HiddenEdges : 0) |
                         (ccw ? 0 : PrimAttrParams::ClockwiseFront) |
                         ((flags & 2) != 0 ? PrimAttrParams::CullBackFaces : 0));
  inputs.highlighted = (flags & 1) != 0;
  inputs.type = type;
  inputs.opaque = color.a == 255;

  if (lastSet_ && inputs == lastInputs_) return lastSet_;
  PrimAttrSetRef set = inputs.opaque ? opaqueBase_ : translucentBase_;
  set.beginEdit();
  PrimAttrSetBuf::setMaterialRef(set, material);
  putParamsRef(set, PrimAttrSetBuf::ParamsKey, params);
  if (inputs.highlighted) putBoolRef(set, PrimAttrSetBuf::HighlightKey, true);
  PrimAttrSetBuf::setPrimTypeRef(set, type);
  set.endEdit();
  // The set keeps the material alive, so its address stays a fair key.
  lastInputs_ = inputs;
  lastSet_ = std::move(set);
  return lastSet_;
}

void Reader::readFaceBlock(int type) {
  FaceBlock& block = face_;
  if (version_ <= 3) {
    block.set = &readAttrBlock(true, block.color, type, false);
    readList<float>("texture coordinate", block.texCoords);
    block.normals.clear();
    block.edgeFlags.clear();
    block.ccw = true;
    return;
  }
  readList<float>("texture coordinate", block.texCoords);
  readList<float>("normal", block.normals);
  readList<uint8_t>("edge flag", block.edgeFlags);
  block.ccw = in_.readBool();
  const bool hidden =
      std::find(block.edgeFlags.begin(), block.edgeFlags.end(), 0) != block.edgeFlags.end();
  block.set = &readAttrBlock(block.ccw, block.color, type, hidden);
}

Vertex plainVertex(const MeshColor& c, const Vec3& p) {
  Vertex v;
  v.r = c.r;
  v.g = c.g;
  v.b = c.b;
  v.a = c.a;
  v.position = p;
  return v;
}

void Reader::readPoint1() {
  MeshColor color;
  const PrimAttrSetRef& set = readAttrBlock(true, color, PointType, false);
  collection_->addPoint(set, plainVertex(color, readPoint(in_)));
}

void Reader::readPolyline() {
  MeshColor color;
  const PrimAttrSetRef& set = readAttrBlock(true, color, LineType, false);
  const uint32_t n = readCount("polyline point", 12);
  if (n == 0) return;
  Vertex previous = plainVertex(color, readPoint(in_));
  for (uint32_t k = 1; k < n; ++k) {
    const Vertex next = plainVertex(color, readPoint(in_));
    collection_->addLine(set, previous, next);
    previous = next;
  }
}

void Reader::readLine() {
  MeshColor color;
  const PrimAttrSetRef& set = readAttrBlock(true, color, LineType, false);
  const Vertex a = plainVertex(color, readPoint(in_));
  const Vertex b = plainVertex(color, readPoint(in_));
  collection_->addLine(set, a, b);
}

template <unsigned corners>
void Reader::readFace(int type) {
  readFaceBlock(type);
  const FaceBlock& block = face_;
  checkList("texture coordinate", block.texCoords.size(), corners);
  checkList("normal", block.normals.size(), corners);
  checkList("edge flag", block.edgeFlags.size(), corners);
  Vec3 p[corners];
  in_.getArray<float>(p, 3 * corners);
  const Vec3 fan = block.normals.empty() ? fanNormal(p, corners, block.ccw) : Vec3{};
  Vertex v[corners];
  for (unsigned k = 0; k < corners; ++k) {
    v[k] = plainVertex(block.color, p[k]);
    if (const Vec2* t = byCountRule(block.texCoords, k)) v[k].texCoord = *t;
    const Vec3* n = byCountRule(block.normals, k);
    v[k].normal = n != nullptr ? *n : fan;
    if (const uint8_t* e = byCountRule(block.edgeFlags, k)) v[k].edgeFlag = *e != 0;
  }
  if constexpr (corners == 3) {
    collection_->addTriangle(*block.set, v[0], v[1], v[2]);
  } else {
    collection_->addQuad(*block.set, v[0], v[1], v[2], v[3]);
  }
}

void Reader::readPolygon() {
  readFaceBlock(TriangleType);
  const FaceBlock& block = face_;
  const uint32_t contourCount = readCount("contour", 4);
  if (contourCount == 0) return;
  std::vector<Vec3>& points = polygonPoints_;
  points.clear();
  contourSizes_.resize(contourCount);
  for (uint32_t& size : contourSizes_) {
    size = readCount("contour point", 12);
    const std::size_t start = points.size();
    points.resize(start + size);
    in_.getArray<float>(points.data() + start, uint64_t{size} * 3);
  }
  const std::size_t total = points.size();
  checkList("texture coordinate", block.texCoords.size(), total);
  checkList("normal", block.normals.size(), total);
  checkList("edge flag", block.edgeFlags.size(), total);
  const Vec3 reference = fanNormal(points.data(), contourSizes_[0], block.ccw);

  std::vector<TriPrim>& triangles = polygonTriangles_;
  triangles.clear();
  PrimTessellator tess([&](const TriPrim& t) { triangles.push_back(t); }, reference, block.ccw,
                       block.edgeFlags.empty());
  bool ok = tess.beginPolygon(*block.set);
  std::size_t j = 0;
  for (const uint32_t size : contourSizes_) {
    ok = tess.beginContour() && ok;
    for (const std::size_t end = j + size; j < end; ++j) {
      Vertex v = plainVertex(block.color, points[j]);
      if (const Vec2* t = byCountRule(block.texCoords, j)) v.texCoord = *t;
      const Vec3* n = byCountRule(block.normals, j);
      v.normal = n != nullptr ? *n : reference;
      if (const uint8_t* e = byCountRule(block.edgeFlags, j)) v.edgeFlag = *e != 0;
      ok = tess.addVertex(v) && ok;
    }
    ok = tess.endContour() && ok;
  }
  ok = tess.endPolygon() && ok;
  if (!ok) {
    // A polygon the tessellator refused is left out whole and reported,
    // rather than drawn with whatever part was made before the failure.
    if (report_ != nullptr) {
      if (report_->rejectedPolygons++ == 0) {
        report_->firstRejection = "record " + std::to_string(record_) +
                                  ": the tessellator refused a polygon of " +
                                  std::to_string(total) + " points";
      }
    }
    return;
  }
  for (const TriPrim& t : triangles) {
    collection_->addTriangle(t.attrSetBuf, t.vertices[0], t.vertices[1], t.vertices[2]);
  }
}

template <class T>
MeshChannel<T> Reader::readChannel(const char* what, const Mesh::Indices& indices) {
  MeshChannel<T> channel;
  if (!in_.readBool()) return channel;
  const int32_t binding = in_.get<int32_t>();
  channel.binding = binding >= 0 && binding <= 2 ? MeshBinding(binding) : MeshBinding::None;
  if constexpr (std::is_same_v<T, bool>) {
    const uint32_t count = readCount(what, 1);
    channel.values = RefArray<bool>(count);
    for (uint32_t k = 0; k < count; ++k) channel.values[k] = in_.get<uint8_t>() != 0;
  } else {
    channel.values = readArray<float, T>(what);
  }
  channel.map = in_.readBool() ? readArray<uint32_t, uint32_t>("channel map") : indices;
  return channel;
}

Reader::Groups Reader::readMeshAttrGroups(int type, const MeshFlags& winding, bool hiddenEdges,
                                          uint64_t knownFaces) {
  const unsigned n = verticesPerPrim(PrimType(type));
  const bool ccw = meshOrientation(winding, 0, n);
  // Each block takes at least its colour, material, sizes and flags.
  const uint32_t blockCount = readCount("attribute block", 20);
  if (blockCount == 0) fail("a mesh without attribute blocks");
  std::vector<PrimAttrSetRef> sets(blockCount);
  std::vector<MeshColor> colors(blockCount);
  for (uint32_t k = 0; k < blockCount; ++k)
    sets[k] = readAttrBlock(ccw, colors[k], type, hiddenEdges);

  const uint32_t faces = in_.readUInt();
  if (faces == 0) fail("a mesh with a face count of 0");
  Groups groups;
  std::vector<MeshColor> perFace;
  uint64_t covered = 0;
  while (covered < faces) {
    const uint32_t length = in_.readUInt();
    const uint32_t block = in_.readUInt();
    if (block >= blockCount) {
      fail("run of block " + std::to_string(block) + " of " + std::to_string(blockCount));
    }
    if (length == faces && covered == 0) {
      groups.sets = Mesh::AttrSets(1);
      groups.sets[0] = sets[block];
      groups.colors.binding = MeshBinding::Single;
      groups.colors.values = RefArray<MeshColor>(1);
      groups.colors.values[0] = colors[block];
      return groups;
    }
    if (length > faces - covered) {
      fail("run of " + std::to_string(length) + " faces past the face count " +
           std::to_string(faces));
    }
    if (groups.sets.empty()) {
      // Per-face sets: the face count must be the mesh's own, and is
      // checked before the arrays are made.
      if (knownFaces != UINT64_MAX ? faces != knownFaces : !in_.holds(faces, 4 * n)) {
        fail("face count " + std::to_string(faces) + " does not match the mesh");
      }
      groups.sets = Mesh::AttrSets(faces);
      for (PrimAttrSetRef& s : groups.sets) s = PrimAttrSetBuf::defaultRef();
      perFace.assign(faces, MeshColor{});
    }
    for (uint64_t f = covered; f < covered + length; ++f) {
      groups.sets[f] = sets[block];
      perFace[f] = colors[block];
    }
    covered += length;
  }
  const bool allEqual = std::all_of(perFace.begin(), perFace.end(),
                                    [&](const MeshColor& c) { return c == perFace[0]; });
  if (allEqual) {
    groups.colors.binding = MeshBinding::Single;
    groups.colors.values = RefArray<MeshColor>(1);
    groups.colors.values[0] = perFace[0];
  } else {
    groups.colors.binding = MeshBinding::PerPrimitive;
    groups.colors.values = RefArray<MeshColor>::copyOf(perFace.data(), perFace.size());
  }
  return groups;
}

std::shared_ptr<Mesh> Reader::readMesh() {
  const bool smooth = in_.readBool();
  const uint32_t mode = in_.readUInt();
  const PrimType type = mode == 1   ? PointType
                        : mode == 3 ? LineType
                        : mode == 4 ? TriangleType
                                    : QuadType;
  const unsigned n = verticesPerPrim(type);
  Mesh::Positions positions;
  Mesh::Indices indices;
  MeshTexCoords texCoords;
  MeshNormals normals;
  MeshFlags edgeFlags;
  MeshFlags winding;
  Groups groups;
  auto readIndices = [&] { indices = readArray<uint32_t, uint32_t>("index"); };
  auto readPositions = [&] { positions = readArray<float, Vec3>("position"); };
  if (version_ <= 3) {
    winding.binding = MeshBinding::Single;
    winding.values = RefArray<bool>(1);
    winding.values[0] = true;
    groups = readMeshAttrGroups(type, winding, false, UINT64_MAX);
    readPositions();
    RefArray<Vec2> tex = readArray<float, Vec2>("texture coordinate");
    readIndices();
    if (tex.size() > 0) texCoords = {MeshBinding::PerCorner, tex, indices};
  } else {
    readPositions();
    readIndices();
    texCoords = readChannel<Vec2>("texture coordinate", indices);
    normals = readChannel<Vec3>("normal", indices);
    edgeFlags = readChannel<bool>("edge flag", indices);
    winding = readChannel<bool>("winding", indices);
    const bool hidden =
        edgeFlags.present() && std::find(edgeFlags.values.begin(), edgeFlags.values.end(), false) !=
                                   edgeFlags.values.end();
    groups = readMeshAttrGroups(type, winding, hidden, indices.size() / n);
  }
  const uint64_t faces = indices.size() / n;
  // The winding channel is read per face below and by the normals: it must
  // fit the mesh as any channel does.
  if (std::string problem = checkMesh(type, positions, indices, groups.sets, texCoords, normals,
                                      groups.colors, edgeFlags);
      !problem.empty()) {
    fail("mesh: " + problem);
  }
  if (std::string problem = checkMesh(type, positions, indices, groups.sets, {}, {}, {}, winding);
      !problem.empty()) {
    fail("mesh winding: " + problem);
  }
  if (!normals.present()) {
    normals = computeNormals(type, positions, indices, smooth, winding, 1);
  }
  if (winding.binding != MeshBinding::Single && faces > 1 &&
      (type == TriangleType || type == QuadType)) {
    Mesh::AttrSets perFace(faces);
    // Most faces share their set and winding: remember the last edit.
    PrimAttrSetRef lastFrom, lastTo;
    bool lastCcw = false;
    for (uint64_t f = 0; f < faces; ++f) {
      const PrimAttrSetRef& from = groups.sets.size() == 1 ? groups.sets[0] : groups.sets[f];
      const bool ccw = meshOrientation(winding, f, n);
      if (!(lastTo && from == lastFrom && ccw == lastCcw)) {
        PrimAttrSetRef to = from;
        PrimAttrParams params = to->params();
        params.flags = uint8_t(ccw ? params.flags & ~PrimAttrParams::ClockwiseFront
                                   : params.flags | PrimAttrParams::ClockwiseFront);
        putParamsRef(to, PrimAttrSetBuf::ParamsKey, params);
        lastFrom = from;
        lastTo = to;
        lastCcw = ccw;
      }
      perFace[f] = lastTo;
    }
    groups.sets = perFace;
  }
  return std::make_shared<Mesh>(type, positions, indices, groups.sets, texCoords, normals,
                                groups.colors, edgeFlags);
}

}  // namespace

Vec3 fanNormal(const Vec3* p, std::size_t n, bool ccw) {
  if (n <= 2) return Vec3{};
  Vec3 sum{};
  for (std::size_t i = 2; i < n; ++i) {
    const Vec3 a = sub(p[i - 1], p[0]);
    const Vec3 b = sub(p[i], p[0]);
    sum = {sum.x + (a.y * b.z - a.z * b.y), sum.y + (a.z * b.x - a.x * b.z),
           sum.z + (a.x * b.y - a.y * b.x)};
  }
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  if (length == 0) return sum;
  const float s = ccw ? 1.0f / length : -1.0f / length;
  return {sum.x * s, sum.y * s, sum.z * s};
}

std::shared_ptr<IPrimitiveSource> GeomReader::read(IObjInput& objects, IDataInput& data,
                                                   uint64_t size, const PrimAttrSetRef& base,
                                                   int version, Report* report) {
  return Reader(objects, data, size, base, version, report).read();
}

MaterialRecord GeomReader::readMaterialRecord(IObjInput& objects, IDataInput& data, uint64_t size,
                                              int version) {
  BoundedInput in(data, size);
  MaterialRecord r;
  auto channel = [&](MaterialRecord::Channel& c) {
    c.color = readColor(in);
    c.texture = objects.texture(in);
    c.factor = in.readFloat();
  };
  channel(r.ambient);
  r.texture128 = objects.texture(in);
  r.property1 = in.readFloat();
  channel(r.diffuse);
  channel(r.emission);
  r.normalTexture = objects.texture(in);
  channel(r.opacity);
  channel(r.channel64);
  channel(r.specular);
  r.shininess = in.readFloat();
  if (version >= 6) r.shininessTexture = objects.texture(in);
  in.giveBack();
  return r;
}

void GeomReader::applyMaterialRecord(const MaterialRecord& record, render::Material& material,
                                     int version) {
  namespace mp = render::materialprops;
  MaterialRecord r = record;
  if (version < 5 && r.diffuse.color.w < 1.0f) {
    const float alpha = r.diffuse.color.w;
    r.diffuse.color.w = 1.0f;
    r.opacity.color = {alpha, alpha, alpha, 1.0f};
  }
  auto apply = [&](mp::Channel id, const MaterialRecord::Channel& c) {
    material.setColor(id, c.color);
    material.setTexture(id, c.texture);
    material.setFactor(id, c.factor);
  };
  apply(mp::Ambient, r.ambient);
  material.setTexture(mp::Channel128, r.texture128);
  apply(mp::Diffuse, r.diffuse);
  apply(mp::Emission, r.emission);
  material.setTexture(mp::Normal, r.normalTexture);
  apply(mp::Opacity, r.opacity);
  material.setTexture(mp::Channel64, r.channel64.texture);
  apply(mp::Specular, r.specular);
  material.setColor(mp::Shininess, {r.shininess, r.shininess, r.shininess, r.shininess});
  material.setTexture(mp::Shininess, r.shininessTexture);
}

}  // namespace primdata
