/*
 * Writes geometry streams with a test writer and checks what the reader makes of them, from single
 * records up to streams of every record kind. A stream is built in the order header, records, end,
 * and the result is null, a single primitive, a collection, a mesh or a composite, depending on
 * what it held. Helpers supply a resolver for materials and textures and records with one field
 * changed, so that a case differs from a valid stream in one respect. The last tests compare typed
 * and value-by-value input in both byte orders, then the position of the input after reading, and
 * streams cut at every byte.
 */
#include "primdata/GeomReader.h"
#include "primdata/GeomStreamWriter.h"

#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "primdata/CompPrimSrc.h"
#include "primdata/PrimitiveCollection.h"
#include "render/Material.h"
#include "support/PlainDataInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

using namespace primdata;

namespace geomreader_cases {

using geomstream::Attr;
using geomstream::Face;
using geomstream::MeshRecord;
using geomstream::V3;
using geomstream::Writer;

// Materials by key; textures are never looked into here, so a texture is a
// token of its own address.
struct Objects final : GeomReader::IObjInput {
  std::map<uint32_t, std::shared_ptr<render::Material>> materials;
  std::map<uint32_t, std::shared_ptr<ITexture>> textures;

  // The key is consumed even when it is unknown, because the reader goes on from the same input.
  // Null then stands for "no such material".
  std::shared_ptr<render::Material> material(IDataInput& in) override {
    const auto it = materials.find(in.readUInt());
    return it != materials.end() ? it->second : nullptr;
  }
  // The words after the key are consumed for known keys only, so an unknown key has to be the last
  // word of its texture entry in a test stream. If they were left unread, the next field would be
  // read from the wrong place.
  std::shared_ptr<ITexture> texture(IDataInput& in) override {
    const auto it = textures.find(in.readUInt());
    if (it == textures.end()) return nullptr;
    in.readInt();
    // A zero here means that four floats follow; they are skipped because no test looks at them.
    if (in.readInt() == 0) {
      for (int k = 0; k < 4; ++k) in.readFloat();
    }
    return it->second;
  }
  // Consumes the key to keep the input in step; no test here needs a picture.
  std::shared_ptr<render::IPicture> image(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }
};

// The returned pointer shares ownership of the int but carries its address as an ITexture. It may
// be compared and copied, never dereferenced. On release the int is deleted as an int, so no
// texture destructor runs on it.
std::shared_ptr<ITexture> textureToken() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<ITexture>(owner, reinterpret_cast<ITexture*>(owner.get()));
}

std::shared_ptr<IPrimitiveSource> read(std::vector<uint8_t> bytes, int version,
                                       Objects* objects = nullptr,
                                       GeomReader::Report* report = nullptr) {
  // Stands in when the caller gives no objects: every material and texture key is then unknown.
  Objects none;
  auto stream = std::make_shared<ByteArrayReadStream>(bytes.data(), bytes.size(), false);
  // The writer uses the machine's byte order unless told to swap, so the stream is opened with the
  // same order.
  DataReadStream in(stream, nativeByteOrder());
  return GeomReader::read(objects != nullptr ? *objects : none, in, bytes.size(),
                          PrimAttrSetBuf::defaultRef(), version, report);
}

// A face or attribute block of the writer's defaults with some fields set.
template <class Edit>
Face faceWith(Edit edit) {
  Face f;
  edit(f);
  return f;
}
template <class Edit>
Attr attrWith(Edit edit) {
  Attr a;
  edit(a);
  return a;
}

// The corners of the unit square. kD is the one opposite kA, so going round the outline takes the
// order kA, kB, kD, kC.
const V3 kA{0, 0, 0}, kB{1, 0, 0}, kC{0, 1, 0}, kD{1, 1, 0};

// A valid mesh of two triangles that share the diagonal from kA to kD. The single run {2, 0} gives
// both faces attribute block 0. Tests that change the indices or the face count have to keep the
// runs in step, unless the mismatch is the point of the case.
MeshRecord squareMesh(int version) {
  MeshRecord m;
  m.positions = {kA, kB, kD, kC};
  m.indices = {0, 1, 2, 0, 2, 3};
  m.faces = 2;
  m.runs = {{2, 0}};
  // Records up to version 3 carry their texture coordinates in this older field, one for each of
  // the four positions.
  if (version <= 3) m.oldTex = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  return m;
}

TEST(GeomReader, EveryVersionReadsItsFixtures) {
  for (int version = 1; version <= 6; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Face face;
    const Attr attr;

    Writer empty(version);
    empty.header().end();
    // A stream without primitives gives null, not an empty collection.
    EXPECT_EQ(read(empty.bytes, version), nullptr);

    Writer one(version);
    one.header(0, 1).triangle(face, kA, kB, kC).end();
    const auto single = read(one.bytes, version);
    // One primitive comes back by itself, without a collection around it.
    ASSERT_NE(dynamic_cast<TriPrim*>(single.get()), nullptr);

    Writer two(version);
    two.header(0, 2).triangle(face, kA, kB, kC).triangle(face, kB, kD, kC).end();
    const auto collection =
        std::dynamic_pointer_cast<PrimitiveCollection>(read(two.bytes, version));
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->primitiveCount(), 2u);

    Writer composed(version);
    // The triangle is written before the mesh, yet the mesh is part 0 below: loose primitives are
    // gathered and become the last part.
    composed.header(0, 1).triangle(face, kA, kB, kC).mesh(squareMesh(version)).end();
    const auto comp = std::dynamic_pointer_cast<CompPrimSrc>(read(composed.bytes, version));
    ASSERT_NE(comp, nullptr);
    ASSERT_EQ(comp->parts().size(), 2u);
    const auto* mesh = dynamic_cast<Mesh*>(comp->parts()[0].src.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->primitiveCount(), 2u);
    // Normals were computed (no normal channel in the record).
    EXPECT_EQ(mesh->normals().binding, MeshBinding::PerPrimitive);
    EXPECT_NE(dynamic_cast<TriPrim*>(comp->parts()[1].src.get()), nullptr);

    // A polyline of four points: three segments sharing their ends; a
    // polyline of one point adds nothing. Tag 9 is a bare word.
    Writer lines(version);
    // The header gives no counts here, so the reader has to accept records it was not told about.
    lines.header().polyline(attr, {kA, kB, kD, kC}).u32(9).polyline(attr, {kA}).end();
    const auto polyline =
        std::dynamic_pointer_cast<PrimitiveCollection>(read(lines.bytes, version));
    ASSERT_NE(polyline, nullptr);
    ASSERT_EQ(polyline->primitiveCount(), 3u);
    Vertex s;
    EXPECT_EQ(polyline->vertexRef(0, 1, s).position.x, polyline->vertexRef(1, 0, s).position.x);

    // Points, segments and quads.
    Writer mixed(version);
    // All three kinds of record end up in one source, and none is demoted because their corners
    // are distinct.
    mixed.header(1, 0, 1, 1)
        .pointRecord(attr, {5, 5, 5})
        .line(attr, kA, kD)
        .quad(face, kA, kB, kD, kC)
        .end();
    const auto all = read(mixed.bytes, version);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->primitiveCount(), 3u);
  }
}

// Each row writes one point record and checks the colour bytes, the opaque and highlight flags and
// the parameters that its attribute block turns into. Components are clamped to 0..1 and the
// fraction is cut off, not rounded: 0.999 * 255 = 254.7 gives 254, and 0.5 * 255 = 127.5 gives
// 127.
TEST(GeomReader, AttributeBlocksBecomeSets) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int version;
    Attr attr;
    uint8_t red, alpha;
    bool opaque;
    PrimAttrParams params;
    bool highlighted;
  };
  // The default parameters, also expected where a field is not a number or where the version has
  // no such field.
  PrimAttrParams plain;
  PrimAttrParams culled;
  culled.flags = PrimAttrParams::CullBackFaces;
  // The stipple word 0x300FF splits into the factor 3 in the upper half and the pattern 0x00FF in
  // the lower half.
  PrimAttrParams stippled;
  stippled.stippleFactor = 3;
  stippled.stipplePattern = 0x00FF;
  PrimAttrParams wide;
  wide.lineWidth = 4;
  wide.pointSize = 2;
  const Case cases[] = {
      {"opaque white", 6, Attr{}, 255, 255, true, plain, false},
      {"0.999 alpha is translucent", 6, Attr{{0.5f, 0, 0, 0.999f}}, 127, 254, false, plain, false},
      {"components clamped", 6, Attr{{2.0f, 0, 0, -0.5f}}, 255, 0, false, plain, false},
      {"NaN colour is 0", 6, Attr{{nan, 0, 0, 1}}, 0, 255, true, plain, false},
      {"flags 3", 6, attrWith([&](Attr& a) { a.flags = 3; }), 255, 255, true, culled, true},
      {"stipple word", 6, attrWith([&](Attr& a) { a.stipple = 0x300FF; }), 255, 255, true, stippled,
       false},
      {"version 1 has no stipple word", 1, attrWith([&](Attr& a) { a.stipple = 0x300FF; }), 255,
       255, true, plain, false},
      {"NaN sizes take the defaults", 6, attrWith([&](Attr& a) {
         a.lineWidth = nan;
         a.pointSize = nan;
       }),
       255, 255, true, plain, false},
      {"sizes", 3, attrWith([&](Attr& a) {
         a.lineWidth = 4;
         a.pointSize = 2;
       }),
       255, 255, true, wide, false},
  };
  for (const Case& c : cases) {
    Writer w(c.version);
    // A point record is an attribute block and a position, so no face data can influence the
    // result.
    w.header().pointRecord(c.attr, {1, 2, 3}).end();
    const auto p = read(w.bytes, c.version);
    ASSERT_NE(p, nullptr) << c.name;
    Vertex v;
    const Vertex& r = p->vertexRef(0, 0, v);
    EXPECT_EQ(r.r, c.red) << c.name;
    EXPECT_EQ(r.a, c.alpha) << c.name;
    const PrimAttrSetRef set = p->attrSet(0);
    // The argument false is what an absent flag would give, so the opaque rows pass only if the
    // flag was stored.
    EXPECT_EQ(set->flag(PrimAttrSetBuf::OpaqueKey, false), c.opaque) << c.name;
    EXPECT_EQ(set->params(), c.params) << c.name;
    EXPECT_EQ(set->flag(PrimAttrSetBuf::HighlightKey, false), c.highlighted) << c.name;
    EXPECT_EQ(set->primType(), PointType) << c.name;
  }
}

TEST(GeomReader, BlocksWithoutColourTakeTheMaterialDiffuse) {
  Objects objects;
  auto material = std::make_shared<render::Material>();
  material->setColor(render::materialprops::Diffuse, {0, 1, 0, 1});
  objects.materials[7] = material;
  // Only these two versions are tried with blocks that leave the colour out.
  for (int version : {1, 2}) {
    // Key 7 is registered. Keys 0 and 99 are not, and both must fall back to the default material,
    // for the colour as well as for the stored material.
    for (uint32_t key : {7u, 0u, 99u}) {
      Writer w(version);
      w.header()
          .pointRecord(attrWith([&](Attr& a) {
                         a.hasColor = false;
                         a.material = key;
                       }),
                       kA)
          .end();
      const auto p = read(w.bytes, version, &objects);
      ASSERT_NE(p, nullptr);
      Vertex v;
      const Vertex& r = p->vertexRef(0, 0, v);
      const auto expected = key == 7 ? material->getColor(render::materialprops::Diffuse, true)
                                     : PrimAttrSetBuf::defaultMaterial()->getColor(
                                           render::materialprops::Diffuse, true);
      EXPECT_EQ(r.g, colorToByte(expected.y)) << version << " " << key;
      EXPECT_EQ(r.a, colorToByte(expected.w)) << version << " " << key;
      // Two levels of pointer: null here would mean that the set has no material entry, which is a
      // different failure from a wrong material.
      const auto* stored = getAttrValue<std::shared_ptr<render::Material>>(
          *p->attrSet(0), PrimAttrSetBuf::MaterialKey);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->get(), key == 7 ? material.get() : PrimAttrSetBuf::defaultMaterial().get());
    }
  }
}

TEST(GeomReader, FaceBlocksGiveNormalsTexturesAndEdgeFlags) {
  // The edges from p0 are (2, 0, 0) and (0, 2, 0). Their cross product is (0, 0, 4), so the
  // computed normal has z = 1 once it is normalised, or -1 for a clockwise face.
  const V3 p0{0, 0, 0}, p1{2, 0, 0}, p2{0, 2, 0};
  struct Case {
    const char* name;
    Face face;
    float nz[3];
    bool edges[3];
    bool hidden;
  };
  const Case cases[] = {
      {"fan normal", Face{}, {1, 1, 1}, {true, true, true}, false},
      {"clockwise fan normal",
       faceWith([&](Face& f) { f.ccw = false; }),
       {-1, -1, -1},
       {true, true, true},
       false},
      {"one normal for all",
       faceWith([&](Face& f) {
         // A length of 0.5 shows that a given normal is stored as it is, without being normalised.
         f.normals = {{0, 0, 0.5f}};
       }),
       {0.5f, 0.5f, 0.5f},
       {true, true, true},
       false},
      {"normal per vertex",
       faceWith([&](Face& f) {
         // Different lengths identify the corners, so a list applied in the wrong order would
         // show.
         f.normals = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
       }),
       {1, 2, 3},
       {true, true, true},
       false},
      {"edge flags",
       faceWith([&](Face& f) {
         // One hidden edge among three is enough to set the hidden-edges flag for the whole face.
         f.edges = {1, 0, 1};
       }),
       {1, 1, 1},
       {true, false, true},
       true},
  };
  for (const Case& c : cases) {
    Writer w(6);
    w.header().triangle(c.face, p0, p1, p2).end();
    const auto t = read(w.bytes, 6);
    ASSERT_NE(t, nullptr) << c.name;
    Vertex v;
    for (unsigned k = 0; k < 3; ++k) {
      const Vertex& r = t->vertexRef(0, k, v);
      EXPECT_FLOAT_EQ(r.normal.z, c.nz[k]) << c.name << " " << k;
      EXPECT_EQ(r.edgeFlag, c.edges[k]) << c.name << " " << k;
    }
    const uint8_t flags = t->attrSet(0)->params().flags;
    EXPECT_EQ((flags & PrimAttrParams::HiddenEdges) != 0, c.hidden) << c.name;
    // The winding goes into the set as well as into the computed normal; only the clockwise case
    // may carry this flag.
    EXPECT_EQ((flags & PrimAttrParams::ClockwiseFront) != 0, !c.face.ccw) << c.name;
  }
}

TEST(GeomReader, PolygonsAreTessellatedWithTheirLists) {
  // Two separate triangles as two contours of one polygon, with a normal per
  // point across both contours.
  const std::vector<std::vector<V3>> contours = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                 {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}};
  Face face;
  // The list continues over both contours: entries 3 to 5 belong to the second one. Their z values
  // 4, 5 and 6 are distinct so that each point can be recognised.
  face.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 4}, {0, 0, 5}, {0, 0, 6}};
  Writer w(6);
  w.header().polygon(face, contours).end();
  const auto src = read(w.bytes, 6);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->primitiveCount(), 2u);
  Vertex v;
  for (uint64_t i = 0; i < 2; ++i) {
    for (unsigned k = 0; k < 3; ++k) {
      const Vertex& r = src->vertexRef(i, k, v);
      // The tessellator may start a triangle at any corner, so the expected normal is derived from
      // the position and not from the vertex number.
      if (r.position.x >= 5) {
        // Gives 4 at (5, 0), 5 at (6, 0) and 6 at (5, 1), which are the entries of the list for
        // those points.
        EXPECT_EQ(r.normal.z, 4 + r.position.x - 5 + r.position.y * 2);
      }
    }
  }

  // With no normals every point takes the reference normal; a contour count
  // of 0 adds nothing.
  Writer plain(6);
  plain.header()
      .polygon(faceWith([&](Face& f) { f.ccw = false; }), {contours[0]})
      .polygon(Face{}, {})
      .end();
  const auto one = read(plain.bytes, 6);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->primitiveCount(), 1u);
  EXPECT_EQ(one->vertexRef(0, 0, v).normal.z, -1);

  // A polygon the tessellator refuses is reported and left out whole.
  Writer bad(6);
  // An infinite coordinate makes the tessellator refuse the contour. Nothing else is in the
  // stream, so the result is null, but no error is thrown: the refusal appears in the report
  // alone.
  const float inf = std::numeric_limits<float>::infinity();
  bad.header().polygon(Face{}, {{{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}}}).end();
  GeomReader::Report report;
  EXPECT_EQ(read(bad.bytes, 6, nullptr, &report), nullptr);
  EXPECT_EQ(report.rejectedPolygons, 1u);
  EXPECT_NE(report.firstRejection.find("record 1"), std::string::npos);
}

TEST(GeomReader, MeshRecordsBecomeMeshes) {
  // Runs: one run over every face uses one set and a single colour; runs of
  // different blocks with equal colours give per-face sets but one colour.
  Attr red{{1, 0, 0, 1}};
  Attr redWide{{1, 0, 0, 1}, true, 0, 3};
  Attr blue{{0, 0, 1, 1}};
  struct Case {
    const char* name;
    std::vector<Attr> blocks;
    std::vector<geomstream::Run> runs;
    std::size_t sets;
    MeshBinding colors;
  };
  const Case cases[] = {
      {"one run", {red}, {{2, 0}}, 1, MeshBinding::Single},
      {"equal colours", {red, redWide}, {{1, 0}, {1, 1}}, 2, MeshBinding::Single},
      {"two colours", {red, blue}, {{1, 1}, {1, 0}}, 2, MeshBinding::PerPrimitive},
  };
  for (const Case& c : cases) {
    MeshRecord m = squareMesh(6);
    m.blocks = c.blocks;
    m.runs = c.runs;
    // Channel mode 2 holds a single value for the whole mesh, here counter-clockwise, so the
    // winding adds no further sets to those of the blocks.
    m.winding = {true, 2, {1}, false, {}};
    Writer w(6);
    w.header().mesh(m).end();
    const auto mesh = std::dynamic_pointer_cast<Mesh>(read(w.bytes, 6));
    ASSERT_NE(mesh, nullptr) << c.name;
    EXPECT_EQ(mesh->attrSets().size(), c.sets) << c.name;
    EXPECT_EQ(mesh->colors().binding, c.colors) << c.name;
    Vertex v;
    // Face 1 is red in all three cases. In the last one the runs name block 1 first, so face 0 is
    // blue and face 1 gets block 0.
    EXPECT_EQ(mesh->vertexRef(1, 0, v).r, 255) << c.name;
  }

  // Modes, a smooth normal per position, a per-corner winding read at each
  // face's first corner, an edge-flag channel through its own map.
  struct ModeCase {
    uint32_t mode;
    PrimType type;
  };
  for (const ModeCase mc : {ModeCase{1, PointType}, ModeCase{3, LineType},
                            ModeCase{4, TriangleType}, ModeCase{9, QuadType}}) {
    MeshRecord m = squareMesh(6);
    m.mode = mc.mode;
    // Four indices are enough for one primitive of any of these modes, the quad being the largest.
    // The face count and the run are reduced to 1 to match.
    m.indices = {0, 1, 2, 3};
    m.faces = 1;
    m.runs = {{1, 0}};
    Writer w(6);
    w.header().mesh(m).end();
    const auto src = read(w.bytes, 6);
    ASSERT_NE(src, nullptr) << mc.mode;
    EXPECT_EQ(src->primType(0), mc.type) << mc.mode;
  }

  MeshRecord m = squareMesh(6);
  m.smooth = true;
  // The values are 0, 1, 1, 1, 0, 0 and the map is the identity, so the corners of one face
  // disagree on purpose: only the value at a face's first corner may count.
  m.winding = {true, 0, {0, 1, 1, 1, 0, 0}, true, {0, 1, 2, 3, 4, 5}};
  // Two values reached through the map: corner 0 takes entry 0, a shown edge, while corners 1 and
  // 2 take entry 1, a hidden one. The corners of face 1 all map to the shown value.
  m.edges = {true, 0, {1, 0}, true, {0, 1, 1, 0, 0, 0}};
  m.runs = {{2, 0}};
  Writer w(6);
  w.header().mesh(m).end();
  const auto mesh = std::dynamic_pointer_cast<Mesh>(read(w.bytes, 6));
  ASSERT_NE(mesh, nullptr);
  // Smooth normals are stored per corner, even though they are worked out per position.
  EXPECT_EQ(mesh->normals().binding, MeshBinding::PerCorner);
  // Face 0 reads slot 0 (clockwise), face 1 slot 3 (counter-clockwise).
  EXPECT_NE(mesh->attrSet(0)->params().flags & PrimAttrParams::ClockwiseFront, 0);
  EXPECT_EQ(mesh->attrSet(1)->params().flags & PrimAttrParams::ClockwiseFront, 0);
  // The hidden edges lie in face 0, and the flag is expected on the set of face 1 too, so it
  // cannot be read as a statement about that single face.
  EXPECT_NE(mesh->attrSet(1)->params().flags & PrimAttrParams::HiddenEdges, 0);
  Vertex v;
  EXPECT_TRUE(mesh->vertexRef(0, 0, v).edgeFlag);
  EXPECT_FALSE(mesh->vertexRef(0, 1, v).edgeFlag);
}

// Each row breaks one thing in a valid stream and names a piece of the message that must come with
// the error. The pieces contain the offending numbers where there are any, so an error raised for
// another reason does not pass.
TEST(GeomReader, DamagedStreamsAreRefusedWithAClearError) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Starts from a valid mesh so that the edit is the only fault in it.
  auto meshStream = [](auto edit) {
    MeshRecord m = squareMesh(6);
    edit(m);
    Writer w(6);
    w.header().mesh(m).end();
    return w.bytes;
  };
  Writer truncated(6);
  truncated.header(0, 1).triangle(Face{}, kA, kB, kC);
  // The cut falls inside the triangle record, since end() was not called after it.
  truncated.bytes.resize(truncated.bytes.size() - 3);
  Writer hugeCount(6);
  // A polyline whose point count is the largest 32-bit value. The reader has to hold it against
  // the bytes that remain before it makes room for the points.
  hugeCount.header().u32(2).attr(Attr{}).u32(0xFFFFFFFFu).end();
  Writer badList(6);
  // A texture list may be empty, have one entry for all corners, or have at least one per corner;
  // two entries for three corners fit none of these.
  badList.header().triangle(faceWith([&](Face& f) { f.tex = {{0, 0}, {1, 1}}; }), kA, kB, kC).end();
  const Case cases[] = {
      {"ends early", truncated.bytes, "ends early"},
      {"count past the bytes left", hugeCount.bytes, "polyline point count 4294967295"},
      {"list of two for three vertices", badList.bytes, "texture coordinate list of 2"},
      {"index past the positions", meshStream([](MeshRecord& m) { m.indices[4] = 4; }),
       "index 4 is 4"},
      {"run past the face count", meshStream([](MeshRecord& m) {
         // The runs cover 1 + 2 = 3 faces, but the mesh has 2.
         m.runs = {{1, 0}, {2, 0}};
       }),
       "past the face count"},
      {"block index at the block count", meshStream([](MeshRecord& m) {
         // There is one block, number 0, so block 1 is the first that does not exist.
         m.runs = {{2, 1}};
       }),
       "run of block 1 of 1"},
      {"no blocks", meshStream([](MeshRecord& m) { m.blocks.clear(); }), "without attribute"},
      {"no faces", meshStream([](MeshRecord& m) { m.faces = 0; }), "face count of 0"},
      {"per-face runs for another face count", meshStream([](MeshRecord& m) {
         // The runs agree with the face count of 3, so that check passes. The six indices make
         // only two triangles, and this is what must be noticed.
         m.faces = 3;
         m.runs = {{1, 0}, {2, 0}};
       }),
       "does not match"},
      {"channel map past its values", meshStream([](MeshRecord& m) {
         // The channel has one value, so the map may contain only 0; its entry 1 is 1.
         m.normals = {true, 1, {{0, 0, 1}}, true, {0, 1}};
       }),
       "normal channel map entry 1"},
      {"single channel without values", meshStream([](MeshRecord& m) {
         m.winding = {true, 2, {}, false, {}};
       }),
       "winding"},
  };
  // Only GeomStreamError is caught. Any other exception leaves the loop and fails the test, as
  // does a read that returns.
  for (const Case& c : cases) {
    try {
      read(c.bytes, 6);
      ADD_FAILURE() << c.name << ": read";
    } catch (const GeomStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // The bytes are a valid version 6 stream; the version number alone has to cause the refusal.
  EXPECT_THROW(read(Writer(6).header().end().bytes, 7), GeomStreamError);
}

TEST(GeomReader, HeaderHintsDoNotReserveBeyondTheStream) {
  // Four hints of 4 * 10^9 in a stream of 24 bytes: the collection is sized
  // by the bytes, not by the hints (the sanitizer build would stop on an
  // allocation of that size).
  Writer w(6);
  w.header(4000000000u, 4000000000u, 4000000000u, 4000000000u).pointRecord(Attr{}, kA).end();
  const auto p = read(w.bytes, 6);
  ASSERT_NE(p, nullptr);
  // The hints add up to 16 * 10^9 primitives, but the one record that follows decides the count.
  EXPECT_EQ(p->primitiveCount(), 1u);
}

TEST(GeomReader, MaterialRecords) {
  Objects objects;
  const auto token = textureToken();
  // Both channels below refer to key 3, so the token must come back from each of them. The
  // resolver also has to consume the words behind the key for the later fields to be right.
  objects.textures[3] = token;
  for (int version : {4, 5, 6}) {
    Writer w(version);
    Writer::Material m;
    m.diffuse = {{0.5f, 0.5f, 0.5f, 0.25f}, 3, 0.75f};
    m.property1 = 2;
    m.shininess = 0.5f;
    m.channel64 = {{1, 1, 1, 1}, 3, 1};
    w.material(m);
    auto stream = std::make_shared<ByteArrayReadStream>(w.bytes.data(), w.bytes.size(), false);
    DataReadStream in(stream, nativeByteOrder());
    // Reading and applying are two steps: the record holds what the stream said, and the version
    // is needed again when it is applied to a material.
    const MaterialRecord record =
        GeomReader::readMaterialRecord(objects, in, w.bytes.size(), version);
    EXPECT_EQ(record.property1, 2);
    EXPECT_EQ(record.diffuse.texture, token);
    render::Material material;
    GeomReader::applyMaterialRecord(record, material, version);
    namespace mp = render::materialprops;
    const auto diffuse = material.getColor(mp::Diffuse, false);
    const auto opacity = material.getColor(mp::Opacity, false);
    // Before version 5 the alpha of the diffuse colour is the opacity: 0.25 moves to the opacity
    // colour and the diffuse alpha becomes 1. From version 5 on it stays in the diffuse colour.
    if (version < 5) {
      EXPECT_EQ(diffuse.w, 1.0f);
      EXPECT_EQ(opacity.x, 0.25f);
      EXPECT_EQ(opacity.w, 1.0f);
    } else {
      EXPECT_EQ(diffuse.w, 0.25f);
    }
    EXPECT_EQ(material.getTexture(mp::Diffuse, false), token);
    EXPECT_EQ(material.getFactor(mp::Diffuse, false), 0.75f);
    EXPECT_EQ(material.getTexture(mp::Channel64, false), token);
    EXPECT_EQ(material.getColor(mp::Shininess, false).x, 0.5f);
  }
}

using PlainInput = testsupport::PlainDataInput;

// A version-6 stream of every record kind, repeated with lists of changing
// lengths, so that records of many sizes lie across the reader's blocks.
std::vector<uint8_t> everyRecordStream(int repeats, bool swapped) {
  Writer w(6, swapped);
  w.header(uint32_t(repeats), uint32_t(repeats), uint32_t(repeats), uint32_t(repeats));
  for (int r = 0; r < repeats; ++r) {
    // Each repeat is shifted along x by its number, so a record that was skipped or read twice
    // changes the positions compared later.
    const float x = float(r);
    const V3 a{x, 0, 0}, b{x + 1, 0, 0}, c{x + 1, 1, 0.5f}, d{x, 1, 0};
    Face face;
    face.attr.color = {0.25f, 0.5f, 0.75f, r % 3 == 0 ? 0.5f : 1.0f};
    face.attr.lineWidth = float(1 + r % 4);
    // The factor 3 stays in the upper half and the repeat number forms the pattern, which holds as
    // long as there are fewer than 65536 repeats.
    face.attr.stipple = 0x30000u | uint32_t(r);
    face.attr.flags = r % 4;
    face.ccw = r % 2 == 0;
    // The lists grow from 0 to 4 entries with r % 5, which changes the record size from one repeat
    // to the next.
    for (int k = 0; k < r % 5; ++k) {
      face.tex.push_back({x * 0.5f, float(k)});
      face.normals.push_back({0, float(k) - 1, 1});
      face.edges.push_back(uint8_t(k % 2));
    }
    // Two entries are not allowed for a triangle. With r % 5 == 2 the edge flags are dropped, and
    // the other two lists are cut to one entry that serves all corners.
    if (r % 5 == 2) face.edges.clear();
    // Lists of 0, 1 or at least one a corner.
    if (r % 5 == 2) face.tex.pop_back();
    if (r % 5 == 2) face.normals.pop_back();
    w.triangle(face, a, b, c);
    // A quad would need four entries where the triangle was content with three, so the lists are
    // cut to at most one, and the edge flags are either absent or exactly four.
    face.tex.resize(std::min<std::size_t>(face.tex.size(), 1));
    face.normals.resize(std::min<std::size_t>(face.normals.size(), 1));
    face.edges.assign(face.edges.empty() ? 0 : 4, uint8_t(r % 2));
    w.quad(face, a, b, c, d);
    w.polyline(face.attr, {a, b, c, d});
    w.pointRecord(face.attr, c);
    w.line(face.attr, a, c);
    // Polygons and meshes come only in every eighth repeat. The first repeat, r = 0, is one of
    // them, so a stream of a single repeat already holds every record kind.
    if (r % 8 == 0) {
      face.tex.clear();
      face.normals.clear();
      face.edges.clear();
      w.polygon(face, {{a, b, c, d}});
      MeshRecord m = squareMesh(6);
      m.normals = {true, 0, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, false, {}};
      m.tex = {true, 2, {{0.5f, x}}, false, {}};
      m.edges = {true, 0, {1, 0}, true, {0, 1, 1, 0, 0, 0}};
      m.winding = {true, 0, {0, 1, 1, 1, 0, 0}, true, {0, 1, 2, 3, 4, 5}};
      m.blocks = {face.attr, Attr{}};
      // The first face uses the second block and the other way round, so that runs in stream order
      // and blocks by number cannot be confused.
      m.runs = {{1, 1}, {1, 0}};
      w.mesh(m);
    }
  }
  w.end();
  return w.bytes;
}

// Compares two sources value by value. The floats must be exactly equal, because both sides come
// from the same numbers and no arithmetic may differ. An ASSERT leaves only this function, so the
// calling test carries on with its next comparison.
void expectSameSource(const IPrimitiveSource& expected, const IPrimitiveSource& actual) {
  ASSERT_EQ(actual.primitiveCount(), expected.primitiveCount());
  // Two scratch vertices, because the expected and the actual vertex are held at the same time and
  // one call could otherwise overwrite the other's result.
  Vertex s1, s2;
  for (uint64_t i = 0; i < expected.primitiveCount(); ++i) {
    ASSERT_EQ(actual.primType(i), expected.primType(i)) << "primitive " << i;
    const PrimAttrSetRef es = expected.attrSet(i), as = actual.attrSet(i);
    EXPECT_EQ(as->params(), es->params()) << "primitive " << i;
    EXPECT_EQ(as->primType(), es->primType()) << "primitive " << i;
    ASSERT_EQ(actual.vertexCount(i), expected.vertexCount(i)) << "primitive " << i;
    for (uint64_t j = 0; j < expected.vertexCount(i); ++j) {
      const Vertex& e = expected.vertexRef(i, j, s1);
      const Vertex& v = actual.vertexRef(i, j, s2);
      SCOPED_TRACE("primitive " + std::to_string(i) + " vertex " + std::to_string(j));
      EXPECT_EQ((std::array{v.r, v.g, v.b, v.a}), (std::array{e.r, e.g, e.b, e.a}));
      EXPECT_EQ((std::array{v.texCoord.x, v.texCoord.y}), (std::array{e.texCoord.x, e.texCoord.y}));
      EXPECT_EQ((std::array{v.normal.x, v.normal.y, v.normal.z}),
                (std::array{e.normal.x, e.normal.y, e.normal.z}));
      EXPECT_EQ((std::array{v.position.x, v.position.y, v.position.z}),
                (std::array{e.position.x, e.position.y, e.position.z}));
      EXPECT_EQ(v.edgeFlag, e.edgeFlag);
    }
  }
}

TEST(GeomReader, EveryInputGivesTheSamePrimitives) {
  // About 100 KB: records of every kind and many sizes, so that the typed
  // stream's blocks end inside every kind of value. Read value by value
  // through an input the reader does not know, the stream is the reference;
  // through typed streams of either byte order it must read the same.
  constexpr int kRepeats = 400;
  Objects objects;
  // The bytes are passed by value and live until the read returns, as the stream reads from their
  // memory. With plain set, the forwarding input hides the typed stream, so the reader has to ask
  // for one value after another.
  auto readWith = [&](std::vector<uint8_t> bytes, int32_t byteOrder, bool plain) {
    auto stream = std::make_shared<ByteArrayReadStream>(bytes.data(), bytes.size(), false);
    DataReadStream typed(stream, byteOrder);
    PlainInput forwarding(typed);
    IDataInput& in = plain ? static_cast<IDataInput&>(forwarding) : typed;
    return GeomReader::read(objects, in, bytes.size(), PrimAttrSetBuf::defaultRef(), 6);
  };
  const std::vector<uint8_t> native = everyRecordStream(kRepeats, false);
  const std::vector<uint8_t> swapped = everyRecordStream(kRepeats, true);
  // Keeps the test meaningful if the records ever get smaller: a short stream would not put many
  // records across the blocks.
  ASSERT_GT(native.size(), 64000u);
  const int32_t otherOrder = nativeByteOrder() == 0 ? 1 : 0;
  const auto reference = readWith(native, nativeByteOrder(), true);
  // Each repeat gives 1 triangle, 1 quad, 3 polyline segments, 1 point and 1 line, which is 7.
  // Every eighth adds 2 polygon triangles and 2 mesh faces, so 400 * 7 + 4 * 50 = 3000. The repeat
  // count must be a multiple of 8 for the division to match.
  ASSERT_NE(reference, nullptr);
  // Triangles, quads, lines of the polylines, points, lines, the polygons'
  // triangles and the meshes' faces.
  EXPECT_EQ(reference->primitiveCount(), uint64_t{kRepeats} * 7 + 4 * (kRepeats / 8));
  {
    SCOPED_TRACE("typed stream, the machine's order");
    expectSameSource(*reference, *readWith(native, nativeByteOrder(), false));
  }
  {
    SCOPED_TRACE("typed stream, the other order");
    expectSameSource(*reference, *readWith(swapped, otherOrder, false));
  }
  {
    SCOPED_TRACE("value by value, the other order");
    expectSameSource(*reference, *readWith(swapped, otherOrder, true));
  }
}

TEST(GeomReader, TheInputStandsJustAfterWhatWasRead) {
  // What follows a stream or a material record is the caller's to read, even
  // when the size given covers it; a size larger than the bytes the input
  // holds is no fault while the stream ends in time.
  constexpr uint32_t kTrailer = 0x5EA1EDu;
  Writer stream(6);
  stream.header(0, 2).triangle(Face{}, kA, kB, kC).triangle(Face{}, kB, kD, kC).end();
  Writer material(6);
  material.material(Writer::Material{});
  Objects objects;
  for (const bool isMaterial : {false, true}) {
    for (const bool plain : {false, true}) {
      for (const bool trailer : {true, false}) {
        SCOPED_TRACE(std::string(isMaterial ? "material record" : "stream") +
                     (plain ? ", value by value" : ", typed stream") +
                     (trailer ? ", trailer" : ", size past the input"));
        std::vector<uint8_t> bytes = isMaterial ? material.bytes : stream.bytes;
        if (trailer) {
          Writer w(6);
          // This writer serves only to append words in the right byte order; its own bytes are
          // replaced first.
          w.bytes = isMaterial ? material.bytes : stream.bytes;
          w.u32(kTrailer).u32(0);
          bytes = w.bytes;
        }
        // With a trailer the size covers 8 bytes too many, and without one it exceeds the input by
        // 4096. The end of the stream must therefore be recognised from its content and not from
        // the size.
        const uint64_t size = trailer ? bytes.size() : bytes.size() + 4096;
        auto data = std::make_shared<ByteArrayReadStream>(bytes.data(), bytes.size(), false);
        DataReadStream typed(data, nativeByteOrder());
        PlainInput forwarding(typed);
        IDataInput& in = plain ? static_cast<IDataInput&>(forwarding) : typed;
        if (isMaterial) {
          GeomReader::readMaterialRecord(objects, in, size, 6);
        } else {
          const auto src = GeomReader::read(objects, in, size, PrimAttrSetBuf::defaultRef(), 6);
          ASSERT_NE(src, nullptr);
          EXPECT_EQ(src->primitiveCount(), 2u);
        }
        if (trailer) {
          // Read from the typed stream in both modes, as that is where the position lies. A reader
          // that fetched ahead must have put it back. After this word, the 4 bytes of the second
          // one remain.
          EXPECT_EQ(typed.readUInt(), kTrailer);
          EXPECT_EQ(typed.available(), 4);
        } else {
          EXPECT_TRUE(typed.atEnd());
        }
      }
    }
  }
}

TEST(GeomReader, AStreamCutAnywhereEndsEarly) {
  // Every cut of a stream of every record kind: the reader's own error,
  // whatever value the cut falls in.
  const std::vector<uint8_t> whole = everyRecordStream(1, false);
  Objects objects;
  // Includes the cut at 0, an empty input, and stops one byte short of the whole stream, which
  // would be valid.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // The helper passes the shortened length as the size, so a count can be refused against the
    // bytes left before the input itself runs out. That is why two messages are accepted below.
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    try {
      read(bytes, 6, &objects);
      ADD_FAILURE() << "cut at " << cut << " read";
    } catch (const GeomStreamError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.find("ends early") != std::string::npos ||
                  what.find("bytes left") != std::string::npos)
          << "cut at " << cut << ": " << what;
    }
  }
}

}  // namespace geomreader_cases
