#include "bridge/DispatchIndices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestClasses.h"
#include "bridge/INativeHeader.h"
#include "bridge/NativeHeader.h"

namespace bridgetest {
namespace {

using ::testing::HasSubstr;

TEST(DispatchIndicesTest, ConstantNamesSplitTheMethodNameIntoWords) {
  struct Case {
    const char* method;
    bool isStatic;
    const char* constant;
  } cases[] = {
      {"add", false, "ADD"},
      {"totalOf", false, "TOTAL_OF"},
      {"setLabel2D", false, "SET_LABEL2_D"},
      {"parseXMLText", false, "PARSE_XML_TEXT"},
      {"getURL", false, "GET_URL"},
      {"make", true, "STATIC_MAKE"},
      {"noHandler", true, "STATIC_NO_HANDLER"},
      {"already_Split", false, "ALREADY_SPLIT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(javaIndexConstant(c.method, c.isStatic), c.constant) << c.method;
  }
}

// The names of a class's tables, which is all the writer reads of a header.
class NamedMethods : public INativeHeader {
 public:
  NamedMethods(std::string javaClass, std::vector<std::string_view> methods,
               std::vector<std::string_view> statics = {})
      : javaClass_(std::move(javaClass)),
        methods_(std::move(methods)),
        statics_(std::move(statics)) {}
  const char* javaClassName() const override { return javaClass_.c_str(); }
  std::vector<std::string_view> methodNames(bool statics) const override {
    return statics ? statics_ : methods_;
  }
  void create(uint32_t) override {}
  void put(uint32_t, const std::shared_ptr<void>&) override {}
  void remove(uint32_t) override {}
  uint32_t keyOf(const std::shared_ptr<void>&) const override { return 0; }
  void invoke(INativeHeader*, uint32_t, uint32_t, NativeStream&) override {}
  void callStatic(uint32_t, NativeStream&) override {}
  INativeRefMgr* refMgr() const override { return nullptr; }

 private:
  std::string javaClass_;
  std::vector<std::string_view> methods_;
  std::vector<std::string_view> statics_;
};

TEST(DispatchIndicesTest, EachClassOfThePackageGetsItsIndicesInTableOrder) {
  NamedMethods sample("bridgetest.indices.Sample", {"first", "second", "thirdOne"}, {"first"});
  NamedMethods empty("bridgetest.indices.Empty", {});
  NamedMethods below("bridgetest.indices.below.Other", {"first"});
  INativeHeader* headers[] = {&sample, &empty, &below};
  std::string text = javaDispatchIndices("bridgetest.indices", headers);
  EXPECT_THAT(text, HasSubstr("package bridgetest.indices;\n"));
  EXPECT_THAT(text, HasSubstr("    public interface SampleMethods {\n"
                              "        int FIRST = 0;\n"
                              "        int SECOND = 1;\n"
                              "        int THIRD_ONE = 2;\n"
                              "        int STATIC_FIRST = 0;\n"
                              "    }\n"));
  EXPECT_THAT(text, HasSubstr("    public interface EmptyMethods {\n    }\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Other")));

  // The real tables, as the build writes them for the Java classes.
  registerTestClasses();
  INativeHeader* testClasses[] = {CounterNatives::header(), WidgetNatives::header()};
  std::string written = javaDispatchIndices("quenvale.io.nativexfer.testclasses", testClasses);
  for (const char* line : {"int ADD = 0;", "int TOTAL_OF = 7;", "int STATIC_MAKE = 1;",
                           "int NO_HANDLER = 1;", "int STATIC_NO_HANDLER = 0;"}) {
    EXPECT_THAT(written, HasSubstr(line));
  }
}

TEST(DispatchIndicesTest, NamesThatGiveNoConstantOrOneTwiceAreRefused) {
  struct Case {
    std::vector<std::string_view> methods;
    std::vector<std::string_view> statics;
    const char* error;
  } cases[] = {
      {{"totalOf", "total_of"},
       {},
       "Two methods of bridgetest.indices.Sample give the index "
       "constant TOTAL_OF"},
      {{"staticSum"}, {"sum"}, "give the index constant STATIC_SUM"},
      {{"get", "get"}, {}, "give the index constant GET"},
      {{"2nd"}, {}, "is named \"2nd\", which is no Java identifier"},
      {{""}, {}, "is named \"\""},
      {{}, {"with space"}, "is named \"with space\""},
  };
  for (const Case& c : cases) {
    NamedMethods header("bridgetest.indices.Sample", c.methods, c.statics);
    INativeHeader* headers[] = {&header};
    try {
      javaDispatchIndices("bridgetest.indices", headers);
      ADD_FAILURE() << c.error;
    } catch (const std::invalid_argument& refused) {
      EXPECT_THAT(refused.what(), HasSubstr(c.error));
    }
  }
}

}  // namespace
}  // namespace bridgetest
