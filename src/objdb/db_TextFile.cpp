/*
 * Turns values into text lines and back on top of the base file's byte calls. A number is
 * formatted in a stack buffer and written together with its LF; reading one goes through
 * readNumberLine, which gathers the line in line_ for strtoll_l or strtod_l. Chars and byte
 * strings bypass that path and are taken by exact count, so reads must follow the order, types and
 * counts of the writes.
 */
#include "objdb/db_TextFile.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <limits>

#include "core/util/Runtime.h"
namespace {

// Longer number lines are cut here: no number needs more, and a damaged file
// must not make the reader hold a whole file as one line.
constexpr size_t kMaxNumberLine = 1024;

// The C locale of number texts, a service of the runtime.
struct CLocale {
  CLocale() = default;
  ~CLocale() {
    if (locale != nullptr) freelocale(locale);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
};

locale_t cLocale() {
  static constinit runtime::Service<CLocale> locale(runtime::Stage::Objects);
  return locale.get().locale;
}

}  // namespace

void db_TextFile::writeDouble(double value) {
  char text[64];
  // One byte is held back for the LF: 1.5 goes out as four bytes.
  auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = '\n';
  writeRaw(text, static_cast<size_t>(result.ptr - text) + 1);
}

void db_TextFile::writeInt(int32_t value) {
  char text[16];
  auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = '\n';
  writeRaw(text, static_cast<size_t>(result.ptr - text) + 1);
}

void db_TextFile::writeChar(char value) {
  const char text[2] = {value, '\n'};
  writeRaw(text, 2);
}

void db_TextFile::writeBytes(const char* bytes, size_t count) {
  writeRaw(bytes, count);
  putChar('\n');
}

bool db_TextFile::readNumberLine() {
  for (;;) {
    const int c = peekByte();
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    getChar();
  }
  line_.clear();
  if (peekByte() < 0) {
    markFailed();
    return false;
  }
  // The end of the data also closes a line. Characters past the limit are still consumed, so the
  // next read starts on the next line.
  for (int c = peekByte(); c >= 0; c = peekByte()) {
    getChar();
    if (c == '\n') break;
    if (line_.size() < kMaxNumberLine) line_.push_back(static_cast<char>(c));
  }
  return true;
}

bool db_TextFile::readInt(int32_t& value) {
  if (!readNumberLine()) {
    value = 0;
    return false;
  }
  // As atoi: leading white space, a sign, digits; out-of-range text saturates.
  const long long number = strtoll_l(line_.c_str(), nullptr, 10, cLocale());
  // strtoll_l has already saturated at 64 bits, so longer digit strings clamp correctly too:
  // 3000000000 gives 2147483647.
  if (number > std::numeric_limits<int32_t>::max())
    value = std::numeric_limits<int32_t>::max();
  else if (number < std::numeric_limits<int32_t>::min())
    value = std::numeric_limits<int32_t>::min();
  else
    value = static_cast<int32_t>(number);
  return true;
}

bool db_TextFile::readDouble(double& value) {
  if (!readNumberLine()) {
    value = 0;
    return false;
  }
  // Under a process locale with a decimal comma, plain strtod would read 1.5 as 1.
  value = strtod_l(line_.c_str(), nullptr, cLocale());
  return true;
}

// Skips no white space, so a stored blank or LF comes back as itself.
bool db_TextFile::readChar(char& value) {
  char pair[2] = {0, 0};
  const bool complete = readRaw(pair, 2) == 2;
  value = pair[0];
  return complete;
}

bool db_TextFile::readBytes(char* bytes, size_t count) {
  if (readRaw(bytes, count) != count) return false;
  char lineEnd = 0;
  return readRaw(&lineEnd, 1) == 1;
}
