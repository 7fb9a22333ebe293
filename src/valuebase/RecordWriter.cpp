/*
 * Builds table-driven records in a byte buffer and hands them to the sink in large pieces. Every
 * piece of text claims its room through one reserving method, which flushes when the buffer is too
 * full. Nothing flushes on destruction, so the caller must call flush() after the last record.
 */
#include "valuebase/RecordWriter.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace records {

RecordWriter::RecordWriter(TextSink& sink, const Style& style, size_t bufferSize)
    : sink_(sink), style_(style), buffer_(bufferSize < 4096 ? 4096 : bufferSize) {}

// The returned room counts as used at once, so the caller must fill all of it, and before the next
// call, which may flush or reallocate the buffer. A request larger than the whole buffer enlarges
// it after the flush.
char* RecordWriter::reserve(size_t count) {
  if (buffer_.size() - used_ < count) {
    flush();
    if (buffer_.size() < count) buffer_.resize(count);
  }
  char* at = buffer_.data() + used_;
  used_ += count;
  return at;
}

void RecordWriter::text(std::string_view text) {
  if (text.empty()) return;
  std::memcpy(reserve(text.size()), text.data(), text.size());
}

// With blankBeforeFullField, "12345" in width 5 takes six columns; without it, five. A negative
// width counts as 0.
void RecordWriter::field(std::string_view text, int width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  size_t blanks = 0;
  if (text.size() < w)
    blanks = w - text.size();
  else if (style_.blankBeforeFullField)
    blanks = 1;
  char* at = reserve(blanks + text.size());
  std::memset(at, ' ', blanks);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(at + blanks, text.data(), text.size());
}

void RecordWriter::leftField(std::string_view text, int width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t blanks = text.size() < w ? w - text.size() : 0;
  char* at = reserve(text.size() + blanks);
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  std::memset(at + text.size(), ' ', blanks);
}

void RecordWriter::integer(int64_t value, int width) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  field(std::string_view(digits, static_cast<size_t>(end - digits)), width);
}

void RecordWriter::real(double value) {
  char digits[kMaxNumberText];
  field(std::string_view(digits, style_.formatReal(digits, value)), style_.realWidth);
}

void RecordWriter::endLine() {
  text(style_.lineEnd);
}

void RecordWriter::flush() {
  if (used_ == 0) return;
  sink_.put(buffer_.data(), used_);
  // Cleared only after put returns, so the text stays collected if the sink throws.
  used_ = 0;
}

void RecordWriter::comment(std::string_view text) {
  this->text(style_.commentStart);
  this->text(text);
  endLine();
}

void RecordWriter::begin(const Record& record, const ParamSource& source,
                         std::initializer_list<int64_t> given, int index) {
  if (record.heading != nullptr) comment(record.heading);
  if (record.columns != nullptr) comment(record.columns);
  if (record.keyword == nullptr) return;
  text(record.keyword);
  const int64_t* next = given.begin();
  for (const Field& f : record.fields) {
    switch (f.kind) {
      case FieldKind::None:
        // Ends the whole record, not just the switch; a table with all its fields in use ends with
        // the loop instead.
        return;
      case FieldKind::Int:
        integer(source.integer(f.key, index), f.width);
        break;
      case FieldKind::Real:
        real(source.real(f.key, index));
        break;
      case FieldKind::IntAsReal:
        real(static_cast<double>(source.integer(f.key, index)));
        break;
      case FieldKind::Quoted:
        // The quotes count towards the width: AB in width 6 gives two blanks and 'AB'.
        field("'" + source.text(f.key) + "'", f.width);
        break;
      case FieldKind::Left:
        leftField(source.text(f.key), f.width);
        break;
      case FieldKind::Given:
        // The keyword and the fields before this one are already in the buffer when this throws.
        if (next == given.end())
          throw std::invalid_argument(std::string("record ") + record.keyword +
                                      ": fewer values given than it has fields for");
        integer(*next++, f.width);
        break;
      case FieldKind::Constant:
        integer(f.value, f.width);
        break;
      case FieldKind::Blanks:
        field({}, f.width);
        break;
    }
  }
}

void RecordWriter::write(const Record& record, const ParamSource& source,
                         std::initializer_list<int64_t> given, int index) {
  begin(record, source, given, index);
  if (record.keyword != nullptr) endLine();
}

void RecordWriter::writeEach(std::span<const Record> records, const ParamSource& source) {
  for (const Record& record : records) {
    // No given values are passed on, so a record with a Given field throws here.
    write(record, source);
    endLine();
  }
}

}  // namespace records
