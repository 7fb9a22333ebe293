#include "core/text/Log.h"

// The logging library stays behind Log.cpp: its includers do not compile it.
#ifdef BOOST_VERSION
#error "core/text/Log.h includes Boost"
#endif

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

namespace {

const char* const kLinePattern =
    R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]+\] )";

TEST(ProcessLog, EveryRecordIsOneLineOnStandardOutput) {
  testing::internal::CaptureStdout();
  logMessage(LogSeverity::trace, "lowest");
  logFormat(LogSeverity::info, "Vendor: %s, %d units", "Mesa", 3);
  VANDRILE_LOG(warning) << "GLSL Version: " << L"4.60";
  logMessage(LogSeverity::debug, "");
  logMessage(LogSeverity::error, "e");
  logMessage(LogSeverity::fatal, "f");
  std::string out = testing::internal::GetCapturedStdout();

  const std::string p = kLinePattern;
  std::regex expected(p + R"(\[trace\] lowest\n)" + p + R"(\[info\] Vendor: Mesa, 3 units\n)" + p +
                      R"(\[warning\] GLSL Version: 4\.60\n)" + p + R"(\[debug\] \n)" + p +
                      R"(\[error\] e\n)" + p + R"(\[fatal\] f\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(ProcessLog, RecordsTakeValuesAndWideTextOfEveryKind) {
  testing::internal::CaptureStdout();
  // A character the stream's locale (the classic one) cannot write becomes '?'.
  VANDRILE_LOG(info) << 42 << ' ' << 2.5 << ' ' << std::wstring(L"caf\u00e9") << L'!'
                     << std::wstring_view(L" end") << std::hex << 255;
  std::string out = testing::internal::GetCapturedStdout();
  std::regex expected(std::string(kLinePattern) + R"(\[info\] 42 2\.5 caf\?! endff\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(ProcessLog, RecordsCarryTheirThreadId) {
  testing::internal::CaptureStdout();
  logMessage(LogSeverity::info, "main");
  std::thread([] { logMessage(LogSeverity::info, "worker"); }).join();
  std::string out = testing::internal::GetCapturedStdout();

  std::smatch m;
  std::regex twoLines(
      R"(.*\[(0x[0-9a-f]+)\] \[info\] main\n.*\[(0x[0-9a-f]+)\] \[info\] worker\n)");
  ASSERT_TRUE(std::regex_match(out, m, twoLines)) << out;
  EXPECT_NE(m[1].str(), m[2].str());
}

}  // namespace
