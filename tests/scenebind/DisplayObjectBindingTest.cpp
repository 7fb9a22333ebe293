// The display objects' tables driven through the bridge: the snapping grid,
// the origin marker, the raster and the cursor tool's init command. Each
// call reads exactly its arguments, so the replies of the calls after it
// land where the test looks for them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BridgeBatch.h"
#include "bridge/NativeRegistry.h"
#include "imaging/Image.h"
#include "scenebind/DisplayObjectClasses.h"
#include "scenebind/SceneClasses.h"

namespace display_object_binding_test {

using bridgebatch::Batch;
using bridgebatch::classKey;
using bridgebatch::nativebuffered;
using bridgebatch::replyAt;
using Colour = std::array<float, 4>;
using Matrix = std::array<double, 16>;

const std::string kGrid = nativebuffered("GridSnapperDisp");
const std::string kOrigin = nativebuffered("OriginDisp");
const std::string kRaster = nativebuffered("RasterObj");
const std::string kObject3D = nativebuffered("Object3D");
const std::string kCursor = "quenvale.scene3d.navtools.CursorTool";
const std::string kImage = nativebuffered("NativeImage");

struct Notices : IModifiedListener {
  void modified(Modifiable*, uint32_t flags) override { codes.push_back(flags); }
  std::vector<uint32_t> codes;
};

// The descriptor of Java's NativeImage, whose objects the raster shows; a stand-in over the
// images' one reference manager while the library registers none.
void ensureImageClass() {
  if (headerForName(kImage) != nullptr) return;
  static auto* standIn = new NativeHeader<imaging::Image>(
      rootForwarder<imaging::Image>(), RootNativeRefMgr<imaging::Image>::instance(),
      kImage.c_str());
  (void)standIn;
}

// Setters that store what is already stored notify nobody; each change notifies once with its
// code, and the spacing reads back.
TEST(DisplayObjectBinding, GridNotifiesOnChangesOnly) {
  scenebind::registerNativeClasses();
  const uint32_t grid = 72001;
  Batch make;
  make.create(kGrid, grid);
  make.run();
  auto object = scenebind::GridSnapperDispNatives::header()->get(grid);
  ASSERT_NE(object, nullptr);
  Notices heard;
  object->addListener(&heard);
  const Colour line{1, 0, 0, 1}, point{0, 1, 0, 1};
  Batch batch;
  batch.call(kGrid, grid, 0).put(line).put(point);
  batch.call(kGrid, grid, 0).put(line).put(point);
  batch.call(kGrid, grid, 1).byte(1).byte(1);
  batch.call(kGrid, grid, 1).byte(1).byte(2);
  batch.call(kGrid, grid, 2).put(2.5);
  batch.call(kGrid, grid, 2).put(2.5);
  batch.call(kGrid, grid, 3);
  batch.call(kObject3D, grid, 2);  // isVisible
  const std::vector<unsigned char> reply = batch.run();
  EXPECT_EQ(replyAt<double>(reply, 0), 2.5);
  EXPECT_EQ(reply[8], 1);
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{0, 4, 1}));
  object->removeListener(&heard);
  Batch remove;
  remove.remove(grid);
  remove.run();
}

// A new marker is at the identity in white; what is set reads back, each set a change of
// appearance.
TEST(DisplayObjectBinding, OriginMatrixAndColourRoundTrip) {
  scenebind::registerNativeClasses();
  const uint32_t origin = 72101;
  Batch make;
  make.create(kOrigin, origin).call(kOrigin, origin, 1).call(kOrigin, origin, 3);
  std::vector<unsigned char> reply = make.run();
  EXPECT_EQ(replyAt<Matrix>(reply, 0), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(replyAt<Colour>(reply, 128), (Colour{1, 1, 1, 1}));

  auto object = scenebind::OriginDispNatives::header()->get(origin);
  Notices heard;
  object->addListener(&heard);
  const Matrix moved{1, 0, 0, 8, 0, 1, 0, -4, 0, 0, 1, 0.5, 0, 0, 0, 1};
  const Colour green{0, 1, 0, 0.5f};
  Batch set;
  set.call(kOrigin, origin, 0).put(moved).call(kOrigin, origin, 2).put(green);
  set.call(kOrigin, origin, 1).call(kOrigin, origin, 3);
  reply = set.run();
  EXPECT_EQ(replyAt<Matrix>(reply, 0), moved);
  EXPECT_EQ(replyAt<Colour>(reply, 128), green);
  EXPECT_EQ(heard.codes, (std::vector<uint32_t>{0, 0}));
  object->removeListener(&heard);
  Batch remove;
  remove.remove(origin);
  remove.run();
}

// The raster's image comes from NativeImage keys and goes back as an ObjectRef record (the class
// key -1 alone for none); opacity, highlight, visibility and the transform reach the raster.
TEST(DisplayObjectBinding, RasterImageOpacityFlagsAndTransform) {
  scenebind::registerNativeClasses();
  ensureImageClass();
  const uint32_t raster = 72201, image = 72202;
  Batch make;
  make.create(kRaster, raster).create(kImage, image);
  make.call(kRaster, raster, 0).u32(0).call(kRaster, raster, 1);  // setImage(none), getImage
  make.call(kObject3D, raster, 2);                                // isVisible
  std::vector<unsigned char> reply = make.run();
  EXPECT_EQ(replyAt<int32_t>(reply, 0), -1);
  EXPECT_EQ(reply[4], 1) << "the reply after the empty record";

  auto object = scenebind::RasterObjNatives::header()->get(raster);
  ASSERT_NE(object, nullptr);
  std::shared_ptr<imaging::Image> picture =
      RootNativeRefMgr<imaging::Image>::instance()->get(image);
  ASSERT_NE(picture, nullptr);
  Batch show;
  show.call(kRaster, raster, 0).u32(image).call(kRaster, raster, 1);
  reply = show.run();
  EXPECT_EQ(object->imageSource().image, picture);
  EXPECT_TRUE(object->imageSource().mipmaps) << "the rest of the source stays";
  EXPECT_EQ(replyAt<int32_t>(reply, 0), static_cast<int32_t>(classKey(kImage)));
  EXPECT_EQ(replyAt<uint32_t>(reply, 4), image);
  EXPECT_EQ(replyAt<uint64_t>(reply, 8), reinterpret_cast<uintptr_t>(picture.get()));

  Batch unknown;
  unknown.call(kRaster, raster, 0).u32(72299);
  unknown.run();
  EXPECT_EQ(object->imageSource().image, nullptr) << "a key that names no image";

  const Matrix placed{1, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 0.1, 0, 0, 0, 1};
  Batch set;
  set.call(kRaster, raster, 2).put(0.25f);   // setAlpha
  set.call(kRaster, raster, 5).put(placed);  // setTransform
  set.call(kRaster, raster, 3).byte(1);      // setHighlighted
  set.call(kRaster, raster, 4).byte(0);      // setVisible
  set.call(kObject3D, raster, 2);            // isVisible
  reply = set.run();
  EXPECT_EQ(reply[0], 1) << "a hidden raster is drawn while highlighted";
  EXPECT_TRUE(object->highlighted());
  EXPECT_EQ(object->drawPass(), render::irenderable::TranslucentPass);
  std::array<float, 16> floats;
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(placed[i]);
  EXPECT_EQ(object->transform(), floats);

  Batch remove;
  remove.remove(raster).remove(image);
  remove.run();
}

// The cursor tool's state in one init command. A command cut short fails and leaves the tool as
// it was, its visible flag included.
TEST(DisplayObjectBinding, CursorToolStateInItsInitCommand) {
  scenebind::registerNativeClasses();
  const uint32_t tool = 72301;
  auto state = [](Batch& b, bool visible, std::array<double, 2> anchor,
                  std::array<double, 2> point) -> Batch& {
    return b.byte(visible)
        .put(anchor)
        .put(point)
        .byte(1)
        .put(Colour{1, 0, 0, 1})
        .put(Colour{0, 1, 0, 1})
        .put(Colour{0, 0, 1, 1})
        .byte(1)
        .byte(1)
        .byte(0);
  };
  Batch make;
  make.create(kCursor, tool).init(tool);
  state(make, true, {100, 50}, {20, 80}).call(kObject3D, tool, 2);
  EXPECT_EQ(make.run()[0], 1);
  auto object = scenebind::CursorToolNatives::header()->get(tool);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->anchor(), (std::array<double, 2>{100, 50}));
  EXPECT_EQ(object->point(), (std::array<double, 2>{20, 80}));
  EXPECT_EQ(object->rubberBandLoop()[0], (std::array<double, 2>{20, 50}));

  Batch shortOne;
  shortOne.init(tool).byte(0).put(std::array<double, 2>{1, 1});
  EXPECT_ANY_THROW(shortOne.run());
  EXPECT_TRUE(object->isVisible());
  EXPECT_EQ(object->anchor(), (std::array<double, 2>{100, 50}));

  EXPECT_EQ(headerForName(kCursor), scenebind::CursorToolNatives::header());
  EXPECT_EQ(headerForType(typeid(scene::CursorTool)), scenebind::CursorToolNatives::header());
  Batch remove;
  remove.remove(tool);
  remove.run();
}

}  // namespace display_object_binding_test
