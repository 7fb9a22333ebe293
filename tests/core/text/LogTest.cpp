#include "core/text/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

namespace {

const char* const kLinePattern =
    R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]+\] )";

TEST(ProcessLog, EveryRecordIsOneLineOnStandardOutput) {
  testing::internal::CaptureStdout();
  logMessage(boost::log::trivial::trace, "lowest");
  logFormat(boost::log::trivial::info, "Vendor: %s, %d units", "Mesa", 3);
  VANDRILE_LOG(warning) << "GLSL Version: " << L"4.60";
  logMessage(boost::log::trivial::debug, "");
  logMessage(boost::log::trivial::error, "e");
  logMessage(boost::log::trivial::fatal, "f");
  std::string out = testing::internal::GetCapturedStdout();

  const std::string p = kLinePattern;
  std::regex expected(p + R"(\[trace\] lowest\n)" + p + R"(\[info\] Vendor: Mesa, 3 units\n)" + p +
                      R"(\[warning\] GLSL Version: 4\.60\n)" + p + R"(\[debug\] \n)" + p +
                      R"(\[error\] e\n)" + p + R"(\[fatal\] f\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(ProcessLog, RecordsCarryTheirThreadId) {
  testing::internal::CaptureStdout();
  logMessage(boost::log::trivial::info, "main");
  std::thread([] { logMessage(boost::log::trivial::info, "worker"); }).join();
  std::string out = testing::internal::GetCapturedStdout();

  std::smatch m;
  std::regex twoLines(
      R"(.*\[(0x[0-9a-f]+)\] \[info\] main\n.*\[(0x[0-9a-f]+)\] \[info\] worker\n)");
  ASSERT_TRUE(std::regex_match(out, m, twoLines)) << out;
  EXPECT_NE(m[1].str(), m[2].str());
}

}  // namespace
