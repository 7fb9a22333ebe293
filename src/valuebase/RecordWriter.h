#pragma once

// Records of simulator input files, declared as tables and written by one
// writer. A record is a section heading and a line naming its columns (both
// comment lines, both optional), then its keyword line: the keyword text
// followed directly by fixed-column fields and a line end. Each field is a
// parameter read through a ParamSource, a value the caller gives, a constant
// or blanks, in the format the field names.
//
// What differs between files is their Style: how lines end, how a comment line
// starts, the form and width of a real, and what a field does whose text fills
// or overflows its width. The text is collected in a buffer that goes to a
// TextSink in large pieces; numbers are always written in the C locale.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "valuebase/NumberWriters.h"

namespace records {

// Where the text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void put(const char* data, size_t count) = 0;
};

// Collects the text in a string (tests, and callers that want it in memory).
class StringSink final : public TextSink {
 public:
  void put(const char* data, size_t count) override { text.append(data, count); }
  std::string text;
};

// Writes the text to a stream (the record writers that are given one).
class StreamSink final : public TextSink {
 public:
  explicit StreamSink(std::ostream& stream) : stream_(stream) {}
  void put(const char* data, size_t count) override {
    stream_.write(data, static_cast<std::streamsize>(count));
  }

 private:
  std::ostream& stream_;
};

struct Style {
  std::string_view lineEnd;
  // What starts a comment line, before its text.
  std::string_view commentStart;
  // The unpadded text of a real (kMaxNumberText bytes at out), and its width.
  size_t (*formatReal)(char* out, double value);
  int realWidth;
  // A field whose text fills or overflows its width: true writes it after a
  // single blank, so that no two fields ever touch; false writes it whole
  // right after the field before it.
  bool blankBeforeFullField;
};

// The TOUGH input file: CR LF, reals of 10 columns by the TOUGH rules, fields
// written whole.
inline constexpr Style kToughStyle{"\r\n", "", formatToughReal, 10, false};

enum class FieldKind : uint8_t {
  None,       // the end of a record's fields
  Int,        // an integer parameter, right-aligned in `width`
  Real,       // a real parameter in the style's real field
  IntAsReal,  // an integer parameter written as a real
  Quoted,     // a text parameter in single quotes, right-aligned in `width`
  Left,       // a text parameter left-aligned in `width` (written whole when longer)
  Given,      // the next of the values the caller gives, right-aligned in `width`
  Constant,   // `value`, right-aligned in `width`
  Blanks,     // `width` blanks
};

struct Field {
  FieldKind kind = FieldKind::None;
  uint8_t width = 0;
  const char* key = nullptr;
  int value = 0;
};

constexpr Field integer(const char* key, int width) {
  return {FieldKind::Int, static_cast<uint8_t>(width), key};
}
constexpr Field real(const char* key) {
  return {FieldKind::Real, 0, key};
}
constexpr Field intAsReal(const char* key) {
  return {FieldKind::IntAsReal, 0, key};
}
constexpr Field quoted(const char* key, int width = 0) {
  return {FieldKind::Quoted, static_cast<uint8_t>(width), key};
}
constexpr Field left(const char* key, int width) {
  return {FieldKind::Left, static_cast<uint8_t>(width), key};
}
constexpr Field given(int width) {
  return {FieldKind::Given, static_cast<uint8_t>(width)};
}
constexpr Field constant(int value, int width) {
  return {FieldKind::Constant, static_cast<uint8_t>(width), nullptr, value};
}
constexpr Field blanks(int width) {
  return {FieldKind::Blanks, static_cast<uint8_t>(width)};
}

inline constexpr size_t kMaxFields = 10;

struct Record {
  const char* heading = nullptr;  // comment lines, or null
  const char* columns = nullptr;
  const char* keyword = nullptr;  // the start of the keyword line; null: no keyword line
  Field fields[kMaxFields] = {};  // up to the first of kind None
};

// The parameters a record reads. `index` is that of an indexed parameter, or
// -1 for a plain one.
class ParamSource {
 public:
  virtual ~ParamSource() = default;
  virtual int64_t integer(const char* key, int index) const = 0;
  virtual double real(const char* key, int index) const = 0;
  virtual std::string text(const char* key) const = 0;
};

class RecordWriter {
 public:
  RecordWriter(TextSink& sink, const Style& style, size_t bufferSize = size_t(1) << 20);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // The record: its comment lines, then its keyword line with its fields and
  // the line end. `given` holds the values of its Given fields in order (too
  // few throw std::invalid_argument); `index` is passed to the source.
  void write(const Record& record, const ParamSource& source,
             std::initializer_list<int64_t> given = {}, int index = -1);
  // The same without the final line end, for a line the caller goes on with.
  void begin(const Record& record, const ParamSource& source,
             std::initializer_list<int64_t> given = {}, int index = -1);
  // Each record in turn, each followed by a blank line.
  void writeEach(std::span<const Record> records, const ParamSource& source);

  // A comment line with the given text.
  void comment(std::string_view text);

  // Text as it is.
  void text(std::string_view text);
  // Text right-aligned in `width` columns, under the style's field rule.
  void field(std::string_view text, int width);
  // Text left-aligned and padded to `width` columns; a longer text is written
  // whole.
  void leftField(std::string_view text, int width);
  void integer(int64_t value, int width);
  // A real in the style's form and width.
  void real(double value);
  void endLine();
  // Hands everything collected to the sink.
  void flush();

 private:
  char* reserve(size_t count);

  TextSink& sink_;
  Style style_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

}  // namespace records
