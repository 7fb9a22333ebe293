/*
 * Checks where a message ends up: in the replaceable sink, on standard error through the process
 * log, or in the error log file, and how translated texts are chosen. The fixture installs a
 * recording sink and puts the previous one back, so its tests can compare reports as data. The
 * sink tests outside the fixture start from the default sink, and the stop tests run in child
 * processes because a stop message ends the process.
 */
#include "core/text/Message.h"

#include "core/text/StringMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Shown {
  std::string kind;
  std::string text;
};

// Records what reaches the sink and restores the previous sink afterwards.
class MessageTest : public ::testing::Test {
 protected:
  // setMessageSink returns the sink it replaces. The new sink captures this, so it must be removed
  // before the fixture is destroyed.
  void SetUp() override {
    previous_ = setMessageSink([this](const Message& m) {
      shown_.push_back({m.kindName(), m.text()});
    });
  }
  void TearDown() override { setMessageSink(previous_); }

  std::vector<Shown> shown_;

 private:
  MessageSink previous_;
};

TEST_F(MessageTest, EachKindReachesTheSinkOrNot) {
  Message("plain").report();
  WarningMessage("careful").report();
  DebugMessage("quiet").report();
  // Three reports give two records, because the debug message stays out of the sink. Stopping here
  // on a wrong count keeps the indexing below in range.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].kind, "Unknown");
  EXPECT_EQ(shown_[0].text, "plain");
  EXPECT_EQ(shown_[1].kind, "Warning");
  EXPECT_EQ(shown_[1].text, "careful");
  EXPECT_STREQ(DebugMessage("x").kindName(), "Debug");
  EXPECT_STREQ(StopMessage("x").kindName(), "Stop");
}

TEST_F(MessageTest, MessageKeepsItsOwnCopyOfTheText) {
  std::string text = "original";
  WarningMessage message(text.c_str());
  // Both texts have eight characters, so the string can reuse its buffer; a message that kept only
  // the pointer could then read the new text.
  text = "changed!";
  EXPECT_STREQ(message.text(), "original");
}

TEST(MessageSinkTest, DefaultSinkWritesToStandardError) {
  testing::internal::CaptureStderr();
  WarningMessage("disk full").show();
  Message("hello").show();
  DebugMessage("never printed").report();
  // Through the log, at a severity its default threshold prints.
  const std::string err = testing::internal::GetCapturedStderr();
  const std::size_t first = err.find("] [warning] Vandrile: Warning: disk full\n");
  const std::size_t second = err.find("] [warning] Vandrile: Unknown: hello\n");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_NE(second, std::string::npos) << err;
  EXPECT_LT(first, second) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(MessageDeathTest, StopEndsTheProcessAfterTheSinkReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(StopMessage("no creator for class Foo").report(),
               "Vandrile: Stop: no creator for class Foo");
  // The sink is replaced only in the child process. If show returned, the block would run to its
  // end and EXPECT_DEATH would fail because nothing died.
  EXPECT_DEATH(
      {
        setMessageSink([](const Message& m) { std::fprintf(stderr, "sink saw %s\n", m.text()); });
        StopMessage("fatal").show();
        std::fprintf(stderr, "returned to the caller\n");
      },
      "sink saw fatal");
}

TEST(ErrorLogTest, LogsOnlyWhileOpen) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vandrile_errorlog_" +
                     std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
  DebugMessage("before open").log();  // closed: writes nothing, fails nothing

  errorLog().open(path);
  ASSERT_TRUE(errorLog().is_open());
  WarningMessage("low memory").log();
  DebugMessage("bad edge").log("Edge.cpp", 12);
  errorLog().close();
  DebugMessage("after close").log();

  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "Warning:  low memory\nDebug:  bad edge\n\tFile:  Edge.cpp\tLine:  12\n");
  std::filesystem::remove(path);
}

class FrenchMap : public intl::IStringMap {
 public:
  const wchar_t* lookup(const wchar_t* text) const override {
    // Comparing as std::wstring matches contents rather than addresses; a null result makes
    // translate fall back to its argument.
    return std::wstring(text) == L"Invalid file" ? L"Fichier invalide" : nullptr;
  }
};

TEST(TranslateTest, ProcessMapReturnsTheTextItself) {
  const wchar_t* text = L"File Error: %ls";
  // Compares pointers: the very same text comes back, not an equal copy.
  EXPECT_EQ(translate(text), text);
  EXPECT_EQ(translate(intl::currentStringMap(), text), text);
  EXPECT_EQ(intl::currentStringMap().get(), intl::currentStringMap().get());
}

TEST(TranslateTest, MissingTranslationFallsBackToTheText) {
  auto map = std::make_shared<FrenchMap>();
  std::shared_ptr<intl::IStringMap> holder = map;
  EXPECT_STREQ(translate(holder, L"Invalid file"), L"Fichier invalide");
  const wchar_t* other = L"File Error: %ls";
  EXPECT_EQ(translate(holder, other), other);
}

}  // namespace
