/*
 * Checks how a scene actor stores the primitives it is given and what it tells others, without
 * drawing anything. Each test builds actors through the add calls, then reads back one result: the
 * collection a primitive landed in, the bytes of its vertices, the notifications sent, the box it
 * reports or the pick callbacks it makes. Adding and clearing are silent, so a caller that changes
 * primitives must finish with updateBounds() before listeners hear of it.
 */
#include "scene/GenericActor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "primdata/PrimAttrSetBuf.h"
#include "primdata/Vertex.h"

namespace {

using primdata::PrimAttrSetBuf;
using scene::GenericActor;
namespace picking = render::picking;

// Counts notifications and keeps the flags of the latest. The start value 99 differs from the flag
// the test expects, so a listener that was never called cannot pass.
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
  // Opaque faces go to collection 0, opaque lines and points to 1, and whatever has alpha below 1
  // to 2, whether face or point. Six primitives therefore end up as two in each.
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
  // The second argument is the opposite of the expected result in both checks, so a call that
  // merely handed it back would fail.
  EXPECT_TRUE(actor.collection(0).attrSet(0)->flag(PrimAttrSetBuf::OpaqueKey, false));
  EXPECT_FALSE(actor.collection(2).attrSet(0)->flag(PrimAttrSetBuf::OpaqueKey, true));

  GenericActor apart(false);
  apart.addTriangle({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(apart.collection(1).primitiveCount(), 1u) << "faces that do not come first";
}

// Colour components become bytes clamped to [0, 1] first, NaN as 0, for every kind of
// primitive: values out of range saturate instead of wrapping.
TEST(GenericActorTest, ColourComponentsOutOfRangeSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Value {
    float component;
    uint8_t byte;
  };
  // Scaling truncates: 0.5 * 255 = 127.5 is stored as 127, not 128.
  const std::vector<Value> values = {{0.5f, 127},  {1, 255},    {0, 0},     {1.5f, 255}, {-0.5f, 0},
                                     {1e30f, 255}, {-1e30f, 0}, {inf, 255}, {-inf, 0},   {nan, 0}};
  using Add = std::function<void(GenericActor&, const GenericActor::Colour&)>;
  const std::vector<std::pair<std::string, Add>> adders = {
      {"point",
       [](GenericActor& a, const GenericActor::Colour& c) {
         a.addPoint(c, {0, 0, 0});
       }},
      {"line",
       [](GenericActor& a, const GenericActor::Colour& c) {
         a.addLine(c, {0, 0, 0}, {1, 0, 0});
       }},
      {"triangle",
       [](GenericActor& a, const GenericActor::Colour& c) {
         a.addTriangle(c, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
       }},
      {"quad",
       [](GenericActor& a, const GenericActor::Colour& c) {
         a.addQuad(c, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
       }},
  };
  for (const auto& [kind, add] : adders) {
    for (const Value& v : values) {
      SCOPED_TRACE(kind + " with " + std::to_string(v.component));
      GenericActor actor;
      // Blue stays at 0.25 (63.75, stored as 63) to show that its neighbours' clamping leaves it
      // alone.
      add(actor, {v.component, v.component, 0.25f, v.component});
      int found = 0;
      // Alpha varies with the value and so does the collection chosen, hence the search through
      // all three.
      for (int pass = 0; pass < 3; ++pass) {
        const primdata::PrimitiveCollection& collection = actor.collection(pass);
        for (uint64_t i = 0; i < collection.primitiveCount(); ++i) {
          ++found;
          for (uint64_t j = 0; j < primdata::verticesPerPrim(collection.primType(i)); ++j) {
            primdata::Vertex scratch;
            const primdata::Vertex& vertex = collection.vertexRef(i, j, scratch);
            EXPECT_EQ(vertex.r, v.byte);
            EXPECT_EQ(vertex.g, v.byte);
            EXPECT_EQ(vertex.b, 63);
            EXPECT_EQ(vertex.a, v.byte);
          }
        }
      }
      // Without this count, an actor that stored nothing would pass, as the vertex checks would
      // never run.
      EXPECT_EQ(found, 1);
    }
  }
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
  // This second update brings the count to 2, which the unchanged outline flag below must leave as
  // it is.
  actor->updateBounds();
  themath::BoundingBox3<double> empty;
  actor->growBounds(empty);
  EXPECT_FALSE(empty.isValid());
  actor->setWireframe(false);
  EXPECT_EQ(listener.calls, 2) << "an unchanged outline flag notifies nobody";
  actor->setLineWidth(1.0);
  EXPECT_EQ(listener.calls, 3) << "the line width notifies every time";
  // The listener is a local declared after the actor and is destroyed before it, so it is taken
  // off while both still exist.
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
  // The counter is not reset: staying at 1 means the second pick added nothing.
  request.objectFilter = [](const picking::ObjectPtr&) { return false; };
  actor->pick(request);
  EXPECT_EQ(reported, 1) << "refused by the object filter";

  // The throw comes even though the request still carries the filter that refuses every object:
  // the filter itself takes a shared pointer, which an actor on the stack cannot supply.
  GenericActor unowned;
  EXPECT_THROW(unowned.pick(request), std::bad_weak_ptr);
}

}  // namespace
