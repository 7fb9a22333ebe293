/*
 * Prints a box as one line on stderr.
 */
#include "MessageBox.h"

#include <cstdio>

void showMessageBox(std::string_view caption, std::string_view text) {
  // A string_view need not be null-terminated, so fwrite takes its length.
  std::fwrite(caption.data(), 1, caption.size(), stderr);
  std::fputs(": ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
