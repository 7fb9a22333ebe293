// Geometry displays and materials driven through the bridge as Java drives
// them: a material and a display initialised from their streams, the
// display's flags reaching the primitives it reads, damaged streams leaving
// both as they were, and the texture records and image keys of the stream's
// object side.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeRegistry.h"
#include "imaging/Image.h"
#include "imaging/Texture.h"
#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "primdata/GeomStreamWriter.h"
#include "primdata/PrimAttrSetBuf.h"
#include "render/IPicture.h"
#include "scenebind/GeomDisplayClasses.h"
#include "scenebind/SceneClasses.h"

namespace geomdisplay_binding_test {

using bridgebatch::Batch;
using bridgebatch::classKey;
using bridgebatch::nativebuffered;
using bridgebatch::replyAt;
using geomstream::C4;
using geomstream::Writer;
using primdata::PrimAttrSetBuf;
using scene::GeomDisplay;
namespace picking = render::picking;

const std::string kDisplay = nativebuffered("GeomDisplay");
const std::string kMaterial = nativebuffered("NativeMaterial");
const std::string kObject3D = nativebuffered("Object3D");
const std::string kBounds = nativebuffered("BoundsCalculator");

constexpr uint32_t kSetHighlighted = 0;
constexpr uint32_t kSetVisible = 1;  // of Object3D
constexpr uint32_t kIsVisible = 2;   // of Object3D

// One triangle at z = 1 over (0, 0), (4, 0), (0, 4), drawn with the material of the key.
std::vector<uint8_t> triangleStream(uint32_t material, C4 colour) {
  Writer w(scenebind::kGeomStreamVersion);
  geomstream::Face face;
  face.attr.color = colour;
  face.attr.material = material;
  w.header(0, 1).triangle(face, {0, 0, 1}, {4, 0, 1}, {0, 4, 1}).end();
  return w.bytes;
}

std::vector<uint8_t> materialRecord(C4 diffuse) {
  Writer w(scenebind::kGeomStreamVersion);
  Writer::Material m;
  m.diffuse.color = diffuse;
  w.material(m);
  return w.bytes;
}

std::shared_ptr<GeomDisplay> displayOf(uint32_t key) {
  return scenebind::GeomDisplayNatives::header()->get(key);
}

const bool* flagOf(const primdata::PrimAttrSetRef& set, uint32_t key) {
  return primdata::getAttrValue<bool>(*set.get(), key);
}

// Triangle hits of a ray straight down through (x, y).
int facesHit(GeomDisplay& display, float x, float y) {
  picking::PickRequest request;
  request.mode = picking::PickRequest::RayPick;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const picking::ObjectPtr&, picking::GeomType) { return true; };
  request.ray = {{x, y, 5}, {0, 0, -1}, 10};
  int hits = 0;
  request.hitCallback = [&](const picking::ObjectPtr&, const themath::Scalar3<float>&,
                            const themath::Matrix4x4<float>*, picking::GeomType kind,
                            const themath::Scalar3<float>&) { hits += kind == picking::Triangle; };
  display.pick(request);
  return hits;
}

struct Notices : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

// The material's init record and the display's stream lie in the batch like any arguments: the
// commands after them run, and the display bounds, shows and picks its triangle drawn with the
// material Java made.
TEST(GeomDisplayBinding, InitialisedFromItsStreamWithAMaterialOfTheBridge) {
  scenebind::registerNativeClasses();
  const uint32_t material = 71001, display = 71002, box = 71003;
  Batch batch;
  batch.create(kMaterial, material).init(material).append(materialRecord({1, 0, 0, 1}));
  batch.create(kDisplay, display).init(display).append(triangleStream(material, {1, 0, 0, 1}));
  batch.create(kBounds, box);
  batch.call(kObject3D, display, 0).u32(box);         // expandBounds
  batch.call(kBounds, box, 0).call(kBounds, box, 1);  // getMin, getMax
  batch.call(kObject3D, display, kIsVisible);
  const std::vector<unsigned char> reply = batch.run();
  EXPECT_EQ((replyAt<std::array<double, 6>>(reply, 0)), (std::array<double, 6>{0, 0, 1, 4, 4, 1}));
  EXPECT_EQ(reply[48], 1);

  std::shared_ptr<render::Material> made =
      scenebind::NativeMaterialNatives::header()->get(material);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getColor(render::materialprops::Diffuse, false).x, 1.0f);
  EXPECT_EQ(made->getColor(render::materialprops::Diffuse, false).y, 0.0f);
  std::shared_ptr<GeomDisplay> object = displayOf(display);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->primitiveSourcePtr(), nullptr);
  ASSERT_EQ(object->primitiveSourcePtr()->primitiveCount(), 1u);
  const primdata::PrimAttrSetRef set = object->primitiveSourcePtr()->attrSet(0);
  const auto* drawnWith = primdata::getAttrValue<std::shared_ptr<render::Material>>(
      *set.get(), PrimAttrSetBuf::MaterialKey);
  ASSERT_NE(drawnWith, nullptr);
  EXPECT_EQ(*drawnWith, made);
  EXPECT_TRUE(*flagOf(set, PrimAttrSetBuf::ShownKey));
  EXPECT_FALSE(*flagOf(set, PrimAttrSetBuf::HighlightKey));
  EXPECT_EQ(facesHit(*object, 1, 1), 1);
  EXPECT_EQ(facesHit(*object, 3, 3), 0) << "beside the long edge";

  // One key space with every scene object; objects handed back find their Java classes.
  EXPECT_EQ(scenebind::ISceneObjectNatives::header()->get(display), object);
  EXPECT_EQ(headerForType(typeid(GeomDisplay)), scenebind::GeomDisplayNatives::header());
  EXPECT_EQ(headerForType(typeid(render::Material)), scenebind::NativeMaterialNatives::header());

  Batch remove;
  remove.remove(display).remove(material).remove(box);
  remove.run();
  EXPECT_EQ(displayOf(display), nullptr);
}

// The primitives read take the display's flags at once: a hidden display's are hidden, a
// highlighted one's highlighted; a hidden display is drawn and picked only while highlighted.
TEST(GeomDisplayBinding, NewPrimitivesTakeTheDisplaysFlags) {
  scenebind::registerNativeClasses();
  struct Case {
    bool shown, highlighted;
    bool pickable;
  };
  const Case cases[] = {
      {true, false, true},
      {false, false, false},
      {false, true, true},
      {true, true, true},
  };
  uint32_t key = 71100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown) + " shown, " + std::to_string(c.highlighted) +
                 " highlighted");
    Batch batch;
    batch.create(kDisplay, ++key);
    batch.call(kObject3D, key, kSetVisible).byte(c.shown);
    batch.call(kDisplay, key, kSetHighlighted).byte(c.highlighted ? 7 : 0);
    batch.init(key).append(triangleStream(0, {0, 1, 0, 1}));
    batch.call(kObject3D, key, kIsVisible);
    EXPECT_EQ(batch.run()[0], c.pickable ? 1 : 0);
    std::shared_ptr<GeomDisplay> object = displayOf(key);
    const primdata::PrimAttrSetRef set = object->primitiveSourcePtr()->attrSet(0);
    EXPECT_EQ(*flagOf(set, PrimAttrSetBuf::ShownKey), c.shown);
    EXPECT_EQ(*flagOf(set, PrimAttrSetBuf::HighlightKey), c.highlighted);
    EXPECT_EQ(facesHit(*object, 1, 1), c.pickable ? 1 : 0);
    Batch remove;
    remove.remove(key);
    remove.run();
  }
}

// Highlighting twice notifies once; a highlighted display that gets new geometry shows it
// highlighted, and un-highlighting reaches every primitive.
TEST(GeomDisplayBinding, HighlightingNotifiesOnChangeOnly) {
  scenebind::registerNativeClasses();
  const uint32_t display = 71201;
  Batch make;
  make.create(kDisplay, display).init(display).append(triangleStream(0, {1, 1, 1, 1}));
  make.run();
  std::shared_ptr<GeomDisplay> object = displayOf(display);
  Notices heard;
  object->addListener(&heard);
  Batch twice;
  twice.call(kDisplay, display, kSetHighlighted).byte(1);
  twice.call(kDisplay, display, kSetHighlighted).byte(1);
  twice.run();
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{Object3D::kVisibilityChanged}));
  EXPECT_TRUE(*flagOf(object->primitiveSourcePtr()->attrSet(0), PrimAttrSetBuf::HighlightKey));

  Writer w(scenebind::kGeomStreamVersion);
  geomstream::Face face;
  w.header(0, 2).triangle(face, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  w.triangle(face, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}).end();
  Batch regrow;
  regrow.init(display).append(w.bytes);
  regrow.run();
  ASSERT_EQ(object->primitiveSourcePtr()->primitiveCount(), 2u);
  for (uint64_t i : {0u, 1u}) {
    EXPECT_TRUE(*flagOf(object->primitiveSourcePtr()->attrSet(i), PrimAttrSetBuf::HighlightKey));
  }
  Batch off;
  off.call(kDisplay, display, kSetHighlighted).byte(0);
  off.run();
  for (uint64_t i : {0u, 1u}) {
    EXPECT_FALSE(*flagOf(object->primitiveSourcePtr()->attrSet(i), PrimAttrSetBuf::HighlightKey));
  }
  object->removeListener(&heard);
  Batch remove;
  remove.remove(display);
  remove.run();
}

// A stream or record cut short fails its batch and changes nothing: the display keeps its
// source, the material its colours.
TEST(GeomDisplayBinding, ACutStreamLeavesDisplayAndMaterialAsTheyWere) {
  scenebind::registerNativeClasses();
  const uint32_t material = 71301, display = 71302;
  Batch make;
  make.create(kMaterial, material).init(material).append(materialRecord({0, 0, 1, 1}));
  make.create(kDisplay, display).init(display).append(triangleStream(0, {1, 1, 1, 1}));
  make.run();
  std::shared_ptr<GeomDisplay> object = displayOf(display);
  const auto before = object->primitiveSourcePtr();
  std::shared_ptr<render::Material> made =
      scenebind::NativeMaterialNatives::header()->get(material);

  std::vector<uint8_t> stream = triangleStream(0, {1, 0, 0, 1});
  stream.resize(stream.size() - 6);
  Batch cutStream;
  cutStream.init(display).append(stream);
  EXPECT_ANY_THROW(cutStream.run());
  EXPECT_EQ(object->primitiveSourcePtr(), before);

  std::vector<uint8_t> record = materialRecord({1, 0, 0, 1});
  record.resize(record.size() - 1);
  Batch cutRecord;
  cutRecord.init(material).append(record);
  EXPECT_ANY_THROW(cutRecord.run());
  EXPECT_EQ(made->getColor(render::materialprops::Diffuse, false).x, 0.0f);
  EXPECT_EQ(made->getColor(render::materialprops::Diffuse, false).z, 1.0f);

  Batch remove;
  remove.remove(display).remove(material);
  remove.run();
}

// Texture records read by the stream's object side: the bytes each consumes and the texture
// it makes. Environments outside 0 to 3 become replace (1), wraps other than 0 and 1 repeat
// (2); only wrap 0 carries a border colour.
TEST(GeomDisplayBinding, TextureRecordsOfTheStreamsObjectSide) {
  scenebind::registerNativeClasses();
  const uint32_t imageKey = 71401, unknownKey = 71499;
  auto picture = std::make_shared<imaging::Image>();
  RootNativeRefMgr<imaging::Image>::instance()->put(imageKey, picture);
  struct Case {
    const char* name;
    uint32_t image;
    int32_t environment, wrap;
    // What is read back.
    int64_t consumed;
    bool texture;
    int32_t envMode, wrapMode;
  };
  const Case cases[] = {
      {"key 0", 0, 0, 0, 4, false, 0, 0},
      {"a key that names no image", unknownKey, 0, 0, 4, false, 0, 0},
      {"clamp to border with its colour", imageKey, 2, 0, 28, true, 2, 0},
      {"clamp to edge, environment 7", imageKey, 7, 1, 12, true, 1, 1},
      {"wrap 5 repeats", imageKey, 3, 5, 12, true, 3, 2},
      {"environment -1", imageKey, -1, 2, 12, true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w(scenebind::kGeomStreamVersion);
    w.u32(c.image).i32(c.environment).i32(c.wrap).color({0.25f, 0.5f, 0.75f, 1}).u32(0xDEAD);
    auto bytes = std::make_shared<ByteArrayReadStream>(w.bytes.data(), w.bytes.size(), false);
    DataReadStream in(bytes, nativeByteOrder());
    scenebind::NativeGeomReaderInput objects;
    std::shared_ptr<render::ITexture> texture = objects.texture(in);
    EXPECT_EQ(in.position(), c.consumed);
    ASSERT_EQ(texture != nullptr, c.texture);
    if (!c.texture) continue;
    auto* made = dynamic_cast<imaging::Texture*>(texture.get());
    ASSERT_NE(made, nullptr);
    imaging::TexSource whole;
    whole.image = picture;
    EXPECT_EQ(made->getSource(), whole);
    const render::TexParams params = made->getParams();
    EXPECT_EQ(params.envMode, c.envMode);
    EXPECT_EQ(params.wrapS, c.wrapMode);
    EXPECT_EQ(params.wrapT, c.wrapMode);
    EXPECT_EQ(params.minFilter, 3);
    EXPECT_EQ(params.magFilter, 1);
    EXPECT_EQ(params.maxAnisotropy, 16.0f);
    EXPECT_EQ(params.borderColor[1], c.wrap == 0 ? 0.5f : 0.0f);
  }

  // Image keys hand over the image they name through the reader's interface, which knows it
  // only as a picture: the same object, four bytes read.
  for (uint32_t key : {imageKey, unknownKey, 0u}) {
    Writer w(scenebind::kGeomStreamVersion);
    w.u32(key).u32(0xDEAD);
    auto bytes = std::make_shared<ByteArrayReadStream>(w.bytes.data(), w.bytes.size(), false);
    DataReadStream in(bytes, nativeByteOrder());
    scenebind::NativeGeomReaderInput objects;
    primdata::GeomReader::IObjInput& side = objects;
    const std::shared_ptr<render::IPicture> got = side.image(in);
    EXPECT_EQ(got.get(), key == imageKey ? static_cast<render::IPicture*>(picture.get()) : nullptr)
        << key;
    EXPECT_EQ(in.position(), 4) << key;
  }

  // Material keys resolve through the material descriptor only.
  const uint32_t material = 71402, display = 71403;
  Batch make;
  make.create(kMaterial, material).create(kDisplay, display);
  make.run();
  for (uint32_t key : {material, display, 0u}) {
    Writer w(scenebind::kGeomStreamVersion);
    w.u32(key);
    auto bytes = std::make_shared<ByteArrayReadStream>(w.bytes.data(), w.bytes.size(), false);
    DataReadStream in(bytes, nativeByteOrder());
    scenebind::NativeGeomReaderInput objects;
    EXPECT_EQ(objects.material(in),
              key == material ? scenebind::NativeMaterialNatives::header()->get(material) : nullptr)
        << key;
  }
  Batch remove;
  remove.remove(material).remove(display);
  remove.run();
  RootNativeRefMgr<imaging::Image>::instance()->remove(imageKey);
}

}  // namespace geomdisplay_binding_test
