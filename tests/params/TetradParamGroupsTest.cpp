/*
 * Checks the grouping tables against the parameter table itself, expanded here into a map from key
 * to kind. The title, the main file records and the parameter groups must together name each key
 * once, and the Intersim arrays must name keys of fitting kinds.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "params/TetradParamGroups.h"

namespace {

using paramstore::Kind;

std::map<std::string, Kind> tetradKinds() {
  std::map<std::string, Kind> kinds;
#define PARAM(kind, indexing, name) kinds[TetradConstants::KEY_##name] = Kind::kind;
#define PARAM_ESC(kind, indexing, name, escaped) PARAM(kind, indexing, name)
#include "params/TetradParams.inc"
  return kinds;
}

TEST(TetradParamGroupsTest, EveryParameterBelongsToExactlyOneGroup) {
  std::map<std::string, int> memberships;
  // Starting from 0 makes a parameter that no group names fail too, not only one named twice.
  for (const auto& kind : tetradKinds()) memberships[kind.first] = 0;
  auto count = [&](const char* key) {
    // A failing ASSERT leaves only this lambda, so counting goes on with the next key.
    ASSERT_TRUE(memberships.count(key)) << key << " is not a parameter";
    ++memberships[key];
  };
  count(TetradConstants::KEY_Title);
  for (const auto& record : TetradConstants::kMainFileRecords) {
    for (const char* column : record.columns) {
      if (column != nullptr && column != TetradConstants::kSpareColumn) count(column);
    }
  }
  for (const auto& group : TetradConstants::kParamGroups) {
    for (size_t i = 0; i < group.count; ++i) count(group.keys[i]);
  }
  for (const auto& [key, n] : memberships) EXPECT_EQ(n, 1) << key;
}

TEST(TetradParamGroupsTest, IntersimArraysAreCellValuesOrMaterialValues) {
  std::map<std::string, Kind> kinds = tetradKinds();
  for (const auto& array : TetradConstants::kIntersimArrays) {
    // at() throws for a key outside the table, which fails the test.
    Kind kind = kinds.at(array.key);
    EXPECT_TRUE(kind == Kind::Value || kind == Kind::Int) << array.key;
  }
}

}  // namespace
