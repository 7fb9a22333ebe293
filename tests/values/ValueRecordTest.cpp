/*
 * Pins down the text record of a table by reading the file's lines, then tampers with it or forges
 * whole files to see that damaged records are refused with db_FileError. The forged files follow
 * the same layout as the written ones, so a change to that layout has to be made here as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"
#include "values/ValueKinds.h"

namespace {

// The value lines of a text object file after its header and root index.
std::vector<std::string> bodyLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  // Four lines come before the body: the first line, the offset, the blank padding that fills its
  // field, and the root index.
  for (int skip = 0; skip < 4 && std::getline(in, line); ++skip) {
  }
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(ValueRecordTest, TableRecordHoldsTheCountThenXsThenYs) {
  registerObjdbCreators();
  registerAttributeCreators();
  registerValueCreators();
  TempDir dir;
  ValueTable1D table;
  table.addPoint(10, 20);
  table.addPoint(0, 10);
  const std::string path = dir.file("table.txt");
  writeObjectFile(path.c_str(), &table, db_FileForm::Text);
  const std::vector<std::string> body = bodyLines(path);
  // Stops the test before begin() + 5 could run past the end of a short body.
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 5),
            (std::vector<std::string>{"2", "0", "10", "10", "20"}));

  // A count the rest of the file cannot hold fails before anything is made.
  std::string text;
  {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  // Finds the count 2 together with the first x, 0, so that another 2 in the file is not taken for
  // it.
  const size_t at = text.find("\n2\n0\n");
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length, so the trailer stays where the stored offset says.
  text.replace(at, 3, "\n9\n");
  std::ofstream(path, std::ios::trunc) << text;
  EXPECT_THROW(readObjectFile(path.c_str(), db_FileForm::Text), db_FileError);
}

// A table record forged in the text form: the count, the xs, the ys.
std::string tableFile(const std::vector<std::string>& xs) {
  std::string body = std::to_string(xs.size()) + "\n";
  for (const std::string& x : xs) body += x + "\n";
  // The ys are plain ones, which leaves the xs as the only possible fault.
  for (size_t i = 0; i < xs.size(); ++i) body += "1\n";
  const std::string trailer = "1\n18\nclass ValueTable1D\n1\n0\n";
  // 16 characters precede the body: 3, then 11 for the padded offset, then 2. For three one-digit
  // xs the body has 14, so the offset is 30.
  std::string offset = std::to_string(16 + body.size()) + "\n";
  offset.resize(10, ' ');
  return "-1\n" + offset + "\n0\n" + body + trailer;
}

TEST(ValueRecordTest, TableRecordsWhoseXDoNotAscendOrAreNotFiniteAreDamaged) {
  registerObjdbCreators();
  registerAttributeCreators();
  registerValueCreators();
  TempDir dir;
  const std::string path = dir.file("table.txt");
  // Reading a good forged file first shows that the refusals below are due to the xs and not to
  // the forging.
  std::ofstream(path, std::ios::trunc) << tableFile({"0", "1", "2"});
  db_Persistent* good = readObjectFile(path.c_str(), db_FileForm::Text);
  ASSERT_NE(dynamic_cast<ValueTable1D*>(good), nullptr);
  EXPECT_EQ(static_cast<ValueTable1D*>(good)->getNumPoints(), 3);
  delete good;

  const std::vector<std::vector<std::string>> bad = {
      {"1", "0"}, {"0", "0"}, {"0", "nan"}, {"0", "1", "nan"}, {"inf", "1"}, {"0", "-inf"}};
  for (const std::vector<std::string>& xs : bad) {
    std::ofstream(path, std::ios::trunc) << tableFile(xs);
    try {
      delete readObjectFile(path.c_str(), db_FileForm::Text);
      ADD_FAILURE() << "read: " << ::testing::PrintToString(xs);
    } catch (const db_FileError& error) {
      // Any other damage would throw the same type, so the text is checked to tell that the table
      // itself refused the record.
      EXPECT_NE(std::string(error.what()).find("table of values"), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
