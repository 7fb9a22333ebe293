/*
 * Stores a table and two linear values in an attribute set, writes the set and reads it back, once
 * through binary and once through text streams. One template does the work for both, so the two
 * forms are held to the same results.
 */
#include <gtest/gtest.h>

#include <string>

#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"
#include "params/ToughConstants.h"
#include "support/TempDir.h"
#include "values/ValueKinds.h"

namespace {

// A material set whose values are stored with it and read back as the same kinds.
template <class Stream>
void roundTrip(const std::string& path) {
  registerObjdbCreators();
  registerAttributeCreators();
  registerValueCreators();
  {
    // The originals live only in this block, so the values checked later must come from the file.
    ValueTable1D table;
    table.addPoint(0, 10);
    table.addPoint(10, 20);
    ValueLinear3D linear;
    linear.setValue(1, 2, 3, 4);
    ValueLinear2D plane;
    plane.setValue(1, 2, 3);
    AttributeSet material;
    ToughConstants::setPMX(&material, &table);
    ToughConstants::setMinZFace(&material, &linear);
    ToughConstants::setMaxZFace(&material, &plane);
    Stream out(path.c_str(), 2);
    out.writeRef(&material);
    out.close();
  }
  Stream in(path.c_str(), 1);
  db_Persistent* root = nullptr;
  in.readRef(root);
  in.close();
  auto* material = dynamic_cast<AttributeSet*>(root);
  ASSERT_NE(material, nullptr);
  // The casts check that each value came back as its own kind, not merely as some value.
  auto* table = dynamic_cast<ValueTable1D*>(ToughConstants::getPMX(material));
  auto* linear = dynamic_cast<ValueLinear3D*>(ToughConstants::getMinZFace(material));
  auto* plane = dynamic_cast<ValueLinear2D*>(ToughConstants::getMaxZFace(material));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(linear, nullptr);
  ASSERT_NE(plane, nullptr);
  double out = 0;
  // Halfway between (0, 10) and (10, 20).
  EXPECT_EQ(table->getValue(5.0, out), 0);
  EXPECT_EQ(out, 15.0);
  // With each coordinate 1 the result is the sum of the coefficients, 1 + 2 + 3 + 4.
  EXPECT_EQ(linear->getValue(1.0, 1.0, 1.0, out), 0);
  EXPECT_EQ(out, 10.0);
  // 1 + 2 + 3; a plane ignores the z of 100.
  EXPECT_EQ(plane->getValue(1.0, 1.0, 100.0, out), 0);
  EXPECT_EQ(out, 6.0);
  // The set holds its values without owning them.
  delete material;
  delete table;
  delete linear;
  delete plane;
}

TEST(ValueFileTest, ValuesOfASetRoundTripThroughBinaryFiles) {
  TempDir dir;
  roundTrip<db_BinaryStream>(dir.file("values.bin"));
}

TEST(ValueFileTest, ValuesOfASetRoundTripThroughTextFiles) {
  TempDir dir;
  roundTrip<db_TextStream>(dir.file("values.txt"));
}

}  // namespace
