#pragma once

// Writes geometry streams as the Java side does, in the machine's byte order
// (or, when told, the other one), in any format version (1 to 6): the
// reader's tests build their fixtures with it, and the fuzz target's seeds
// come from it. It writes what it is told, damaged streams included.

#include <cstdint>
#include <cstring>
#include <vector>

namespace geomstream {

struct V2 {
  float s, t;
};
struct V3 {
  float x, y, z;
};
struct C4 {
  float r, g, b, a;
};

struct Attr {
  C4 color{1, 1, 1, 1};
  // Versions up to 2: whether the block carries its colour.
  bool hasColor = true;
  uint32_t material = 0;
  float lineWidth = 1;
  uint32_t stipple = 0x1FFFF;
  float pointSize = 1;
  int32_t flags = 0;
};

struct Face {
  std::vector<V2> tex;
  std::vector<V3> normals;
  std::vector<uint8_t> edges;
  bool ccw = true;
  Attr attr;
};

template <class T>
struct Channel {
  bool present = false;
  int32_t binding = 0;
  std::vector<T> values;
  bool indexed = false;
  std::vector<uint32_t> map;
};

struct Run {
  uint32_t length, block;
};

struct MeshRecord {
  bool smooth = false;
  uint32_t mode = 4;
  std::vector<V3> positions;
  std::vector<uint32_t> indices;
  Channel<V2> tex;
  Channel<V3> normals;
  Channel<uint8_t> edges;
  Channel<uint8_t> winding;
  std::vector<Attr> blocks{Attr{}};
  uint32_t faces = 1;
  std::vector<Run> runs{{1, 0}};
  // Versions up to 3: the texture coordinates, one per position.
  std::vector<V2> oldTex;
};

class Writer {
 public:
  // With swapped, every value of more than one byte is written in the
  // other byte order than the machine's.
  explicit Writer(int version, bool swapped = false) : version_(version), swapped_(swapped) {}

  std::vector<uint8_t> bytes;

  Writer& u32(uint32_t v) { return raw(&v, 4); }
  Writer& i32(int32_t v) { return raw(&v, 4); }
  Writer& f32(float v) { return raw(&v, 4); }
  Writer& byte(uint8_t v) { return raw(&v, 1); }
  Writer& point(const V3& p) { return f32(p.x).f32(p.y).f32(p.z); }
  Writer& color(const C4& c) { return f32(c.r).f32(c.g).f32(c.b).f32(c.a); }

  Writer& header(uint32_t quads = 0, uint32_t triangles = 0, uint32_t segments = 0,
                 uint32_t points = 0) {
    return u32(quads).u32(triangles).u32(segments).u32(points);
  }
  Writer& end() { return u32(0); }

  Writer& attr(const Attr& a) {
    if (version_ <= 1) {
      u32(a.material).byte(a.hasColor);
      if (a.hasColor) color(a.color);
    } else if (version_ == 2) {
      byte(a.hasColor);
      if (a.hasColor) {
        color(a.color);
      } else {
        u32(a.material);
      }
    } else {
      color(a.color).u32(a.material);
    }
    f32(a.lineWidth);
    if (version_ >= 2) u32(a.stipple);
    return f32(a.pointSize).i32(a.flags);
  }

  Writer& face(const Face& f) {
    if (version_ <= 3) {
      attr(f.attr).u32(uint32_t(f.tex.size()));
      for (const V2& t : f.tex) f32(t.s).f32(t.t);
      return *this;
    }
    u32(uint32_t(f.tex.size()));
    for (const V2& t : f.tex) f32(t.s).f32(t.t);
    u32(uint32_t(f.normals.size()));
    for (const V3& n : f.normals) point(n);
    u32(uint32_t(f.edges.size()));
    for (uint8_t e : f.edges) byte(e);
    return byte(f.ccw).attr(f.attr);
  }

  Writer& pointRecord(const Attr& a, const V3& p) { return u32(1).attr(a).point(p); }
  Writer& polyline(const Attr& a, const std::vector<V3>& points) {
    u32(2).attr(a).u32(uint32_t(points.size()));
    for (const V3& p : points) point(p);
    return *this;
  }
  Writer& line(const Attr& a, const V3& p, const V3& q) { return u32(3).attr(a).point(p).point(q); }
  Writer& triangle(const Face& f, const V3& a, const V3& b, const V3& c) {
    return u32(4).face(f).point(a).point(b).point(c);
  }
  Writer& quad(const Face& f, const V3& a, const V3& b, const V3& c, const V3& d) {
    return u32(5).face(f).point(a).point(b).point(c).point(d);
  }
  Writer& polygon(const Face& f, const std::vector<std::vector<V3>>& contours) {
    u32(6).face(f).u32(uint32_t(contours.size()));
    for (const auto& c : contours) {
      u32(uint32_t(c.size()));
      for (const V3& p : c) point(p);
    }
    return *this;
  }

  Writer& mesh(const MeshRecord& m) {
    u32(7).byte(m.smooth).u32(m.mode);
    if (version_ <= 3) {
      groups(m);
      positions(m);
      u32(uint32_t(m.oldTex.size()));
      for (const V2& t : m.oldTex) f32(t.s).f32(t.t);
      return indices(m);
    }
    positions(m);
    indices(m);
    channel(m.tex, [&](const V2& t) { f32(t.s).f32(t.t); });
    channel(m.normals, [&](const V3& n) { point(n); });
    channel(m.edges, [&](uint8_t e) { byte(e); });
    channel(m.winding, [&](uint8_t w) { byte(w); });
    return groups(m);
  }

  // A material record: eleven fields, the last from version 6 on. Textures
  // are written as image key 0 (no texture) unless given.
  struct MaterialChannel {
    C4 color{0, 0, 0, 1};
    uint32_t image = 0;
    float factor = 0;
  };
  struct Material {
    MaterialChannel ambient, diffuse, emission, opacity, channel64, specular;
    float property1 = 1;
    float shininess = 0;
  };
  Writer& material(const Material& m) {
    auto channel = [&](const MaterialChannel& c) { color(c.color).texture(c.image).f32(c.factor); };
    channel(m.ambient);
    texture(0).f32(m.property1);
    channel(m.diffuse);
    channel(m.emission);
    texture(0);
    channel(m.opacity);
    channel(m.channel64);
    channel(m.specular);
    f32(m.shininess);
    if (version_ >= 6) texture(0);
    return *this;
  }
  // A texture record: the image key, and for an image, environment 1, wrap
  // 0 and a border colour.
  Writer& texture(uint32_t image) {
    u32(image);
    if (image != 0) i32(1).i32(0).color({0, 0, 0, 1});
    return *this;
  }

 private:
  Writer& raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (swapped_) {
      for (std::size_t k = n; k-- > 0;) bytes.push_back(b[k]);
    } else {
      bytes.insert(bytes.end(), b, b + n);
    }
    return *this;
  }
  Writer& positions(const MeshRecord& m) {
    u32(uint32_t(m.positions.size()));
    for (const V3& p : m.positions) point(p);
    return *this;
  }
  Writer& indices(const MeshRecord& m) {
    u32(uint32_t(m.indices.size()));
    for (uint32_t i : m.indices) u32(i);
    return *this;
  }
  Writer& groups(const MeshRecord& m) {
    u32(uint32_t(m.blocks.size()));
    for (const Attr& a : m.blocks) attr(a);
    u32(m.faces);
    for (const Run& r : m.runs) u32(r.length).u32(r.block);
    return *this;
  }
  template <class T, class Put>
  void channel(const Channel<T>& c, Put put) {
    byte(c.present);
    if (!c.present) return;
    i32(c.binding).u32(uint32_t(c.values.size()));
    for (const T& v : c.values) put(v);
    byte(c.indexed);
    if (c.indexed) {
      u32(uint32_t(c.map.size()));
      for (uint32_t i : c.map) u32(i);
    }
  }

  int version_;
  bool swapped_;
};

}  // namespace geomstream
