#include "core/text/Log.h"

// The logging library stays behind Log.cpp: its includers do not compile it.
#ifdef BOOST_VERSION
#error "core/text/Log.h includes Boost"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
// Under the sanitizers' instrumentation, g++'s -Wmaybe-uninitialized reports that moving one of
// std::regex's automaton states may read its std::function matcher uninitialised: the move
// constructor reads that member only for a matcher state, and the states it reports were built
// as other kinds. A false report inside the library's header, silenced for that header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <thread>

#include "support/LogCapture.h"

namespace {

const char* const kLinePattern =
    R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]+\] )";

TEST(ProcessLog, EveryRecordIsOneLineOnStandardError) {
  LogCapture log;
  testing::internal::CaptureStdout();
  logMessage(LogSeverity::trace, "lowest");
  logFormat(LogSeverity::info, "Vendor: %s, %d units", "Mesa", 3);
  VANDRILE_LOG(warning) << "GLSL Version: " << L"4.60";
  logMessage(LogSeverity::debug, "");
  logMessage(LogSeverity::error, "e");
  logMessage(LogSeverity::fatal, "f");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string out = log.text();

  const std::string p = kLinePattern;
  std::regex expected(p + R"(\[trace\] lowest\n)" + p + R"(\[info\] Vendor: Mesa, 3 units\n)" + p +
                      R"(\[warning\] GLSL Version: 4\.60\n)" + p + R"(\[debug\] \n)" + p +
                      R"(\[error\] e\n)" + p + R"(\[fatal\] f\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(ProcessLog, RecordsTakeValuesAndWideTextOfEveryKind) {
  LogCapture log;
  // A character the stream's locale (the classic one) cannot write becomes '?'.
  VANDRILE_LOG(info) << 42 << ' ' << 2.5 << ' ' << std::wstring(L"caf\u00e9") << L'!'
                     << std::wstring_view(L" end") << std::hex << 255;
  std::string out = log.text();
  std::regex expected(std::string(kLinePattern) + R"(\[info\] 42 2\.5 caf\?! endff\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(ProcessLog, RecordsCarryTheirThreadId) {
  LogCapture log;
  logMessage(LogSeverity::info, "main");
  std::thread([] { logMessage(LogSeverity::info, "worker"); }).join();
  std::string out = log.text();

  std::smatch m;
  std::regex twoLines(
      R"(.*\[(0x[0-9a-f]+)\] \[info\] main\n.*\[(0x[0-9a-f]+)\] \[info\] worker\n)");
  ASSERT_TRUE(std::regex_match(out, m, twoLines)) << out;
  EXPECT_NE(m[1].str(), m[2].str());
}

// Records below the threshold print nothing, on either stream, by each of the three ways of
// logging; records at or above it print.
TEST(ProcessLog, RecordsBelowTheThresholdAreDropped) {
  struct Case {
    LogSeverity threshold;
    const char* expected;
  };
  const Case cases[] = {
      {LogSeverity::warning, "w\ne\n"},
      {LogSeverity::error, "e\n"},
      {LogSeverity::trace, "t\nd\ni\nw\ne\n"},
      {LogSeverity::fatal, ""},
  };
  for (const Case& c : cases) {
    LogCapture log(c.threshold);
    testing::internal::CaptureStdout();
    logMessage(LogSeverity::trace, "t");
    logFormat(LogSeverity::debug, "%s", "d");
    VANDRILE_LOG(info) << "i";
    VANDRILE_LOG(warning) << "w";
    logMessage(LogSeverity::error, "e");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.messages(), c.expected) << int(c.threshold);
    EXPECT_EQ(logThreshold(), c.threshold);
    EXPECT_EQ(logEnabled(LogSeverity::warning), int(c.threshold) <= int(LogSeverity::warning));
  }
}

TEST(ProcessLog, ThresholdIsWarningUnlessTheEnvironmentSaysOtherwise) {
  // The test programs run without VANDRILE_LOG_LEVEL unless a test's environment sets it.
  const char* name = std::getenv("VANDRILE_LOG_LEVEL");
  LogSeverity expected = LogSeverity::warning;
  if (name != nullptr) parseLogSeverity(name, expected);
  EXPECT_EQ(logThreshold(), expected);
}

TEST(ProcessLog, SeverityNames) {
  struct Case {
    const char* name;
    bool known;
    LogSeverity severity;
  };
  const Case cases[] = {
      {"trace", true, LogSeverity::trace},   {"DEBUG", true, LogSeverity::debug},
      {"Info", true, LogSeverity::info},     {"warning", true, LogSeverity::warning},
      {"error", true, LogSeverity::error},   {"fatal", true, LogSeverity::fatal},
      {"warn", false, LogSeverity::fatal},   {"", false, LogSeverity::fatal},
      {"errors", false, LogSeverity::fatal}, {" info", false, LogSeverity::fatal},
  };
  for (const Case& c : cases) {
    LogSeverity severity = LogSeverity::fatal;
    EXPECT_EQ(parseLogSeverity(c.name, severity), c.known) << c.name;
    EXPECT_EQ(severity, c.severity) << c.name;
  }
}

}  // namespace
