/*
 * Checks which keys the creator registry knows after registration, and what each key creates. A
 * table pairs a key with the class name the created object must report, and the tests walk such
 * tables, creating an object per key and comparing names. The first two tests call the
 * registration of persistent classes directly and make no Runtime. The last runs the whole load
 * registration inside a Runtime of its own, twice over, and compares the sizes of the creator,
 * service and header tables.
 */
#include "jni/StartupRegistrations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "bridge/NativeRegistry.h"
#include "core/util/Runtime.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_Persistent.h"

namespace {

// The two names differ where a key is an alias: "class TriSurface" creates an object that calls
// itself "class PlanarSurface".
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
    {"class Attr<class grid_ConnectionEx *>", "class Attr<class grid_ConnectionEx *>"},
    {"class Attr<class grid_ExtraCell *>", "class Attr<class grid_ExtraCell *>"},
    {"class Attr<class Value *>", "class Attr<class Value *>"},
    {"class Model", "class Model"},
    {"class ResModel", "class ResModel"},
    {"class ValueConst", "class ValueConst"},
    {"class ValueContour2D", "class ValueContour2D"},
    {"class ValueContour3D", "class ValueContour3D"},
    {"class ValueLinear2D", "class ValueLinear2D"},
    {"class ValueLinear3D", "class ValueLinear3D"},
    {"class ValueTable1D", "class ValueTable1D"},
    {"class ECO2", "class ECO2"},
    {"class ECO2N", "class ECO2N"},
    {"class EOS1", "class EOS1"},
    {"class EOS2", "class EOS2"},
    {"class EOS3", "class EOS3"},
    {"class EOS4", "class EOS4"},
    {"class EOS5", "class EOS5"},
    {"class EOS7", "class EOS7"},
    {"class EOS7R", "class EOS7R"},
    {"class EOS9", "class EOS9"},
    {"class EWASG", "class EWASG"},
    {"class HYDRATE", "class HYDRATE"},
    {"class T2VOC", "class T2VOC"},
    {"class TMVOC", "class TMVOC"},
    {"class T2React", "class T2React"},
};

TEST(StartupRegistrations, EveryPersistentClassIsCreatedByItsKey) {
  registerPersistentClasses();
  registerPersistentClasses();  // a second call changes nothing
  // The check goes from the table to the registry only, so a creator registered without a row here
  // goes unnoticed. A new persistent class needs its own row to be covered.
  for (const KeyCase& c : kRegistered) {
    SCOPED_TRACE(c.key);
    // Looked up before creating, so that a key without a creator fails here and a creator that
    // yields null fails below. Either failure ends the test, leaving the later keys untried.
    ASSERT_NE(CreatorRegistry::lookup(c.key), nullptr);
    // The caller owns what create returns; the pointer deletes it at the end of each round.
    std::unique_ptr<db_Persistent> object(CreatorRegistry::create(c.key));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), c.createdClass);
  }
}

TEST(StartupRegistrations, KeysAreMatchedExactly) {
  // Without this the lookups below could give null merely because the table is empty.
  registerPersistentClasses();
  // The blank before the pointer star is part of the key.
  EXPECT_EQ(CreatorRegistry::lookup("class Attr<class AttributeSet*>"), nullptr);
  // This key is the beginning of the registered "class VertexUse", so a prefix match would wrongly
  // find it.
  EXPECT_EQ(CreatorRegistry::lookup("class Vertex"), nullptr);
}

// What the load routine registers, run twice in one runtime and again in the next one: the second
// run in a runtime adds nothing, and a new runtime, whose creator table starts empty, gets the same
// registrations again.
TEST(StartupRegistrations, TheLoadRegistersOncePerRuntime) {
  uint64_t firstCreators = 0;
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // Made inside the loop so that it is destroyed at the end of each cycle. With one Runtime
    // around both cycles, the second would find the first one's creators still there and prove
    // nothing about a new load.
    runtime::Runtime runtime;
    registerLibraryServices();
    // The three sizes are taken between the two registrations, as the baseline the second one must
    // leave unchanged.
    const uint64_t creators = CreatorRegistry::instance().size();
    const size_t services = runtime::Runtime::serviceCount();
    const size_t headers = registeredHeaders().size();
    registerLibraryServices();
    // Cycle 0 sets the reference and so compares the count with itself; the check below has force
    // in cycle 1, where a creator lost or gained in the second load shows. Service and header
    // counts are compared only within a cycle.
    if (cycle == 0) firstCreators = creators;
    EXPECT_EQ(creators, firstCreators) << "creators a load registers";
    EXPECT_EQ(CreatorRegistry::instance().size(), creators);
    EXPECT_EQ(runtime::Runtime::serviceCount(), services);
    EXPECT_EQ(registeredHeaders().size(), headers);

    // The legacy names read as the classes that replaced them.
    const KeyCase legacy[] = {
        {"class TriSurface", "class PlanarSurface"},
        {"class TrimmedCurve2d", "class LinearCurve2d"},
        {"class TrimmedCurve3d", "class LinearCurve3d"},
        {"class AttributeSet", "class AttributeSet"},
    };
    for (const KeyCase& c : legacy) {
      SCOPED_TRACE(c.key);
      // Each object is gone before the next key, and so before the Runtime of this cycle ends.
      std::unique_ptr<db_Persistent> object(CreatorRegistry::create(c.key));
      ASSERT_NE(object, nullptr);
      EXPECT_STREQ(object->className(), c.createdClass);
    }
    // Asked in both cycles, so the second load must make the header available again too.
    EXPECT_NE(headerForName("quenvale.scene3d.nativebuffered.Object3D"), nullptr);
  }
}

}  // namespace
