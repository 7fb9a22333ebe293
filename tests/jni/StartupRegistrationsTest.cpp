#include "jni/StartupRegistrations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "objdb/CreatorRegistry.h"
#include "objdb/db_Persistent.h"

namespace {

struct KeyCase {
  const char* key;
  const char* createdClass;  // what the created object calls itself
};

// Every persistent class the library has so far, by the key files name it with.
constexpr KeyCase kRegistered[] = {
    {"class StringBuffer", "class StringBuffer"},
    {"class Attr<int>", "class Attr<int>"},
    {"class Attr<double>", "class Attr<double>"},
    {"class Attr<class util_String>", "class Attr<class util_String>"},
    {"class Attr<class AttributeSet *>", "class Attr<class AttributeSet *>"},
    {"class AttributeSetBuf", "class AttributeSetBuf"},
    {"class AttributeSet", "class AttributeSet"},
    {"class Vector", "class Vector"},
    {"class Vector2d", "class Vector2d"},
    {"class Point3d", "class Point3d"},
    {"class Point2d", "class Point2d"},
    {"class Line2d", "class Line2d"},
    {"class Line", "class Line"},
    {"class PlanarSurface", "class PlanarSurface"},
    {"class TriSurface", "class PlanarSurface"},
    {"class LinearCurve2d", "class LinearCurve2d"},
    {"class LinearCurve3d", "class LinearCurve3d"},
    {"class SegmentedCurve2d", "class SegmentedCurve2d"},
    {"class SegmentedCurve3d", "class SegmentedCurve3d"},
    {"class TriangulatedSurface", "class TriangulatedSurface"},
    {"class ObjectRep", "class ObjectRep"},
    {"class TopModel", "class TopModel"},
    {"class TopRegion", "class TopRegion"},
    {"class Shell", "class Shell"},
    {"class FaceUse", "class FaceUse"},
    {"class Loop", "class Loop"},
    {"class EdgeUse", "class EdgeUse"},
    {"class VertexUse", "class VertexUse"},
    {"class Disk", "class Disk"},
    {"class Link", "class Link"},
    {"class TopVertex", "class TopVertex"},
    {"class TopEdge", "class TopEdge"},
    {"class TopFace", "class TopFace"},
    {"class TopGroup", "class TopGroup"},
    {"class PolyFunc", "class PolyFunc"},
    {"class Attr<class PolyFunc *>", "class Attr<class PolyFunc *>"},
    {"class grid_CellXYZ", "class grid_CellXYZ"},
    {"class grid_ConnectionEx", "class grid_ConnectionEx"},
    {"class grid_ExtraCell", "class grid_ExtraCell"},
    {"class grid_GridRect", "class grid_GridRect"},
    {"class grid_GridShiftZ", "class grid_GridShiftZ"},
    {"class grid_GridXYZ", "class grid_GridXYZ"},
};

TEST(StartupRegistrations, EveryPersistentClassIsCreatedByItsKey) {
  registerPersistentClasses();
  registerPersistentClasses();  // a second call changes nothing
  for (const KeyCase& c : kRegistered) {
    SCOPED_TRACE(c.key);
    ASSERT_NE(CreatorRegistry::lookup(c.key), nullptr);
    std::unique_ptr<db_Persistent> object(CreatorRegistry::create(c.key));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), c.createdClass);
  }
}

TEST(StartupRegistrations, KeysAreMatchedExactly) {
  registerPersistentClasses();
  // The blank before the pointer star is part of the key.
  EXPECT_EQ(CreatorRegistry::lookup("class Attr<class AttributeSet*>"), nullptr);
  EXPECT_EQ(CreatorRegistry::lookup("class Vertex"), nullptr);
}

}  // namespace
