/*
 * Tests PolyFunc as a resizable list of coefficients, as an object stored in binary and text
 * files, and as the target of a pointer attribute. The file tests write an object, read it back
 * through readObjectFile and own the result. One of them alters the stored bytes in between, to
 * see a bad count rejected.
 */
#include "valuebase/PolyFunc.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"

namespace {

class PolyFuncTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the creators are registered before any file
  // is read; the temporary folder is new for each test.
  static void SetUpTestSuite() {
    registerObjdbCreators();
    registerAttributeCreators();
    registerPolyFuncCreators();
  }
  TempDir dir;
};

TEST_F(PolyFuncTest, SetSizeKeepsTheLeadingCoefficients) {
  PolyFunc poly(3);
  for (int i = 0; i < 3; ++i) poly.setCoeff(i, i + 1.5);
  // Growing from 3 to 5 keeps 1.5, 2.5 and 3.5 and fills the new places with zero.
  poly.setSize(5);
  ASSERT_EQ(poly.getSize(), 5);
  EXPECT_EQ(poly.getCoeff(0), 1.5);
  EXPECT_EQ(poly.getCoeff(2), 3.5);
  EXPECT_EQ(poly.getCoeff(4), 0.0);
  poly.setSize(1);
  EXPECT_EQ(poly.getSize(), 1);
  EXPECT_EQ(poly.getCoeff(0), 1.5);
  EXPECT_FALSE(poly.isIndex(1));
  // A negative size is refused before anything changes, so the size is still 1 afterwards.
  EXPECT_THROW(poly.setSize(-1), std::invalid_argument);
  EXPECT_EQ(poly.getSize(), 1);
}

TEST_F(PolyFuncTest, RecordRoundTripsInBothForms) {
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    PolyFunc poly(3);
    poly.setCoeff(0, 0.1);
    poly.setCoeff(1, -2.0);
    poly.setCoeff(2, 1e-300);
    const std::string path = dir.file("poly");
    writeObjectFile(path.c_str(), &poly, form);
    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), form));
    auto* back = dynamic_cast<PolyFunc*>(read.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getSize(), 3);
    // The comparison is exact, so the text form must write enough digits to restore 0.1 and 1e-300
    // to the same double.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back->getCoeff(i), poly.getCoeff(i));

    PolyFunc empty;
    writeObjectFile(path.c_str(), &empty, form);
    read.reset(readObjectFile(path.c_str(), form));
    // An empty polynomial stays empty in an object file, whereas writePolyFunc would turn it into
    // one zero coefficient.
    EXPECT_EQ(dynamic_cast<PolyFunc*>(read.get())->getSize(), 0);
  }
}

TEST_F(PolyFuncTest, CountBeyondTheDataFailsBeforeAllocating) {
  // A binary file: header, one body (count 2^30, no coefficients), trailer.
  const std::string path = dir.file("bad");
  {
    db_BinaryStream stream(path.c_str(), db_ObjectStream::Write);
    PolyFunc poly(1);
    stream.writeRef(&poly);
    stream.close();
  }
  std::string bytes;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  // The body starts after the header (8 bytes) and the root index (4).
  const int32_t huge = 1 << 30;
  // Overwrites the four count bytes at offset 8 + 4 = 12 and leaves the file length as it was. At
  // 8 bytes each, 2^30 coefficients would need 8 GiB.
  bytes.replace(12, 4, reinterpret_cast<const char*>(&huge), 4);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  EXPECT_THROW(readObjectFile(path.c_str(), db_FileForm::Binary), db_FileError);
}

TEST_F(PolyFuncTest, PointerAttributeSharesThePolynomial) {
  PolyFunc poly(1);
  Attr<PolyFunc*> attribute(util_String("TOUGH_HYDRATE_poly"), &poly);
  Attribute* copy = attribute.clone();
  EXPECT_EQ(static_cast<Attr<PolyFunc*>*>(copy)->value(), &poly);
  EXPECT_TRUE(copy->equals(&attribute));
  // The polynomial lives on the stack, so releasing the copy must not delete it.
  copy->release();
  EXPECT_STREQ(Attr<PolyFunc*>::key(), "class Attr<class PolyFunc *>");
}

}  // namespace
