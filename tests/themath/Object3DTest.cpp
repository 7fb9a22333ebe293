/*
 * Tests when an object notifies its listeners of a visibility change, and how its bounds are built
 * from what a subclass adds in growBounds.
 */
#include "themath/Object3D.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

namespace {

// Keeps the flags of direct notifications in order and drops the secondary ones.
class Recorder : public IModifiedListener {
 public:
  std::vector<uint32_t> flags;
  void secondaryModified(Modifiable*, uint32_t) override {}
  void modified(Modifiable*, uint32_t f) override { flags.push_back(f); }
};

class UnitCubeObject : public Object3D {
 public:
  void growBounds(themath::BoundingBox3<double>& box) const override {
    box.expand(0.0, 0.0, 0.0);
    box.expand(1.0, 1.0, 1.0);
  }
};

TEST(Object3D, VisibilityChangesAreNotifiedOnce) {
  Object3D object;
  Recorder recorder;
  object.addListener(&recorder);
  EXPECT_TRUE(object.isVisible());
  object.setVisible(true);
  EXPECT_TRUE(recorder.flags.empty());
  object.setVisible(false);
  object.setVisible(false);
  object.setVisible(true);
  // Of the four calls only true to false and false to true change the state, hence two entries.
  EXPECT_EQ(recorder.flags, (std::vector<uint32_t>{4, 4}));
  // The recorder is declared after the object and so is destroyed first; it has to be unregistered
  // while both exist.
  object.removeListener(&recorder);
}

TEST(Object3D, BoundsStartEmptyAndGrowByTheObject) {
  themath::BoundingBox3<double> none = Object3D().getBounds();
  EXPECT_EQ(none.minX, DBL_MAX);
  EXPECT_EQ(none.maxZ, -DBL_MAX);
  EXPECT_FALSE(none.isValid());

  std::unique_ptr<IObject> cube = std::make_unique<UnitCubeObject>();
  auto* object = dynamic_cast<Object3D*>(cube.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getBounds(), themath::BoundingBox3<double>(0, 0, 0, 1, 1, 1));
}

}  // namespace
