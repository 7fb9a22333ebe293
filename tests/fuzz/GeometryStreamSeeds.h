#pragma once

// The seeds of the geometry_stream target, made with the test tree's stream
// writer: for every format version a stream of each record kind, and
// reproducers of the damaged streams the reader refuses. Input layout: one
// byte choosing the version (1 + (byte & 0x1F) % 6), whether a material record
// follows instead of a stream (byte & 0x80), whether the stream is read in
// the other byte order than the machine's (byte & 0x40) and whether it is
// read through an input the reader reads value by value (byte & 0x20), then
// the stream.

#include "primdata/GeomStreamWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace geomstream {

inline std::vector<std::pair<std::string, std::string>> fuzzSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  constexpr int kOtherOrder = 0x40, kPlainInput = 0x20;
  auto add = [&](const std::string& name, int version, bool material, const Writer& w,
                 int input = 0) {
    std::string bytes(1, char((version - 1) | (material ? 0x80 : 0) | input));
    bytes.append(w.bytes.begin(), w.bytes.end());
    seeds.emplace_back(name, std::move(bytes));
  };
  const V3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  auto records = [&](int version, bool swapped) {
    Face face;
    if (version >= 4) {
      face.normals = {{0, 0, 1}};
      face.edges = {1, 0, 1};
      face.tex = {{0, 0}, {1, 0}, {1, 1}};
    }
    Attr attr;
    attr.material = 1;
    attr.flags = 3;
    Writer w(version, swapped);
    w.header(1, 1, 1, 1)
        .pointRecord(attr, a)
        .polyline(attr, {a, b, c, d})
        .line(attr, a, c)
        .triangle(face, a, b, c)
        .u32(9)
        .quad(Face{}, a, b, c, d)
        .polygon(face, {{a, b, c}, {{0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}, {0.5f, 0.2f, 0}}})
        .end();
    return w;
  };
  auto meshes = [&](int version, bool swapped) {
    Attr attr;
    attr.material = 1;
    attr.flags = 3;
    MeshRecord mesh;
    mesh.positions = {a, b, c, d};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.blocks = {Attr{}, attr};
    mesh.faces = 2;
    mesh.runs = {{1, 0}, {1, 1}};
    if (version <= 3) {
      mesh.oldTex = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    } else {
      mesh.winding = {true, 0, {1, 1, 1, 0, 0, 0}, false, {}};
      mesh.edges = {true, 1, {1, 0}, false, {}};
      mesh.normals = {true, 2, {{0, 0, 1}}, true, {0}};
    }
    Writer w(version, swapped);
    w.header(0, 1).mesh(mesh).triangle(Face{}, a, b, c).end();
    return w;
  };
  auto material = [&](int version, bool swapped) {
    Writer w(version, swapped);
    Writer::Material m;
    m.diffuse = {{1, 0, 0, 0.5f}, 3, 1};
    w.material(m);
    return w;
  };
  for (int version = 1; version <= 6; ++version) {
    const std::string v = "-v" + std::to_string(version);
    add("seed-records" + v, version, false, records(version, false));
    add("seed-mesh" + v, version, false, meshes(version, false));
    add("seed-material" + v, version, true, material(version, false));
  }
  add("seed-records-v6-other-order", 6, false, records(6, true), kOtherOrder);
  add("seed-mesh-v6-other-order", 6, false, meshes(6, true), kOtherOrder);
  add("seed-material-v6-other-order", 6, true, material(6, true), kOtherOrder);
  add("seed-records-v6-plain-input", 6, false, records(6, false), kPlainInput);
  add("seed-mesh-v6-plain-input", 6, false, meshes(6, false), kPlainInput);
  // Damaged streams the reader refuses.
  MeshRecord bad;
  bad.positions = {a, b, c};
  bad.indices = {0, 1, 7};
  Writer badIndex(6);
  badIndex.header().mesh(bad).end();
  add("repro-mesh-index-past-positions", 6, false, badIndex);
  bad.indices = {0, 1, 2};
  bad.runs = {{1, 3}};
  Writer badBlock(6);
  badBlock.header().mesh(bad).end();
  add("repro-mesh-run-block-past-blocks", 6, false, badBlock);
  Writer hints(6);
  hints.header(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu).end();
  add("repro-header-hints-beyond-stream", 6, false, hints);
  return seeds;
}

}  // namespace geomstream
