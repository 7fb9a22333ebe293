#include "scene/GenericActor.h"

#include <gtest/gtest.h>

#include <memory>

#include "primdata/PrimAttrSetBuf.h"

namespace {

using primitives::PrimAttrSetBuf;
using scene::GenericActor;
namespace picking = render::picking;

struct Counting : IModifiedListener {
  int calls = 0;
  uint32_t last = 99;
  void modified(Modifiable*, uint32_t flags) override {
    ++calls;
    last = flags;
  }
};

// Where a primitive goes, by kind and alpha, and the set it carries.
TEST(GenericActorTest, PrimitivesGoToTheCollectionOfTheirPass) {
  GenericActor actor;
  actor.addTriangle({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  actor.addQuad({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
  actor.addLine({1, 1, 1, 1}, {0, 0, 0}, {1, 1, 1});
  actor.addPoint({1, 1, 1, 1}, {2, 2, 2});
  actor.addTriangle({1, 1, 1, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  actor.addPoint({1, 1, 1, 0.99f}, {2, 2, 2});
  EXPECT_EQ(actor.collection(0).primitiveCount(), 2u);
  EXPECT_EQ(actor.collection(1).primitiveCount(), 2u);
  EXPECT_EQ(actor.collection(2).primitiveCount(), 2u);
  EXPECT_TRUE(actor.collection(0).attrSet(0)->flag(PrimAttrSetBuf::OpaqueKey, false));
  EXPECT_FALSE(actor.collection(2).attrSet(0)->flag(PrimAttrSetBuf::OpaqueKey, true));

  GenericActor apart(false);
  apart.addTriangle({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(apart.collection(1).primitiveCount(), 1u) << "faces that do not come first";
}

// Only the end of an update notifies; an actor without primitives keeps the empty box.
TEST(GenericActorTest, AnUpdateNotifiesOnceAtItsEnd) {
  auto actor = std::make_shared<GenericActor>();
  Counting listener;
  actor->addListener(&listener);
  actor->clear();
  actor->addPoint({1, 1, 1, 1}, {1, 2, 3});
  EXPECT_EQ(listener.calls, 0);
  actor->updateBounds();
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.last, 1u);
  themath::BoundingBox3<double> box;
  actor->growBounds(box);
  EXPECT_EQ(box, themath::BoundingBox3<double>(1, 2, 3, 1, 2, 3));

  actor->clear();
  actor->updateBounds();
  themath::BoundingBox3<double> empty;
  actor->growBounds(empty);
  EXPECT_FALSE(empty.isValid());
  actor->setWireframe(false);
  EXPECT_EQ(listener.calls, 2) << "an unchanged outline flag notifies nobody";
  actor->setLineWidth(1.0);
  EXPECT_EQ(listener.calls, 3) << "the line width notifies every time";
  actor->removeListener(&listener);
}

// Modes 1 and 2 report the actor once through the object callback; an actor that no shared
// pointer owns cannot be picked.
TEST(GenericActorTest, PickModesReportTheActor) {
  auto actor = std::make_shared<GenericActor>();
  actor->addTriangle({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  picking::PickRequest request;
  request.kindFilter = [](picking::GeomType) { return true; };
  request.objectFilter = [](const picking::ObjectPtr&) { return true; };
  int reported = 0;
  request.objectCallback = [&](const picking::ObjectPtr&) { ++reported; };
  request.mode = picking::PickRequest::EveryObject;
  actor->pick(request);
  EXPECT_EQ(reported, 1);
  request.objectFilter = [](const picking::ObjectPtr&) { return false; };
  actor->pick(request);
  EXPECT_EQ(reported, 1) << "refused by the object filter";

  GenericActor unowned;
  EXPECT_THROW(unowned.pick(request), std::bad_weak_ptr);
}

}  // namespace
