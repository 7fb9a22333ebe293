#include "core/os/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemError, FormatLastErrorGivesTheSystemTextAndKeepsErrno) {
  errno = ENOENT;
  EXPECT_EQ(formatLastError(), L"No such file or directory");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(systemErrorText(EACCES), "Permission denied");
  EXPECT_FALSE(systemErrorText(99999).empty());
}

}  // namespace
