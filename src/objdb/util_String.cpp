#include "objdb/util_String.h"

#include "objdb/db_ObjectStream.h"

#include <cstring>
#include <string>

namespace {

std::unique_ptr<char[]> copyText(const char* text, size_t length) {
  std::unique_ptr<char[]> copy(new char[length + 1]);
  std::memcpy(copy.get(), text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

StringBuffer::StringBuffer() : text_(copyText("", 0)) {}

StringBuffer::StringBuffer(const char* text, int64_t hash)
    : hash_(static_cast<uint64_t>(hash)), length_(static_cast<int64_t>(std::strlen(text))) {
  text_ = copyText(text, static_cast<size_t>(length_));
}

StringBuffer::~StringBuffer() {
  length_ = 0;
  hash_ = kNoHash;
}

StringBuffer* StringBuffer::empty() {
  // Never destroyed: strings held by other process-wide objects may release
  // it while the process ends.
  static StringBuffer* const buffer = new StringBuffer("", -1);
  return buffer;
}

void StringBuffer::write(db_ObjectStream& stream) {
  stream.writeInt(0);
  stream.writeInt(static_cast<int32_t>(count_));
  stream.writeInt(static_cast<int32_t>(length_));
  stream.writeBytes(text_.get(), static_cast<size_t>(length_));
}

void StringBuffer::read(db_ObjectStream& stream) {
  int32_t version = 0;
  stream.readInt(version);
  // The stored count is not used: the stream gives the buffer one share per
  // holder it read.
  int32_t stored = 0;
  stream.readInt(stored);
  int32_t length = 0;
  stream.readInt(length);
  stream.checkCount(length);
  text_.reset(new char[static_cast<size_t>(length) + 1]());
  stream.readBytes(text_.get(), static_cast<size_t>(length));
  text_[static_cast<size_t>(length)] = '\0';
  length_ = length;
  hash_ = kNoHash;
}

StringBuffer* makeStringBuffer(const char* text) {
  if (*text == '\0') {
    StringBuffer* empty = StringBuffer::empty();
    empty->addRef();
    return empty;
  }
  return new StringBuffer(text, -1);
}

util_String::util_String(const char* text) : buffer_(makeStringBuffer(text)) {}

void util_String::assign(const char* text) {
  if (std::strcmp(buffer_->text(), text) == 0) return;
  StringBuffer* replacement = makeStringBuffer(text);
  buffer_->release();
  buffer_ = replacement;
}

bool util_String::operator==(const util_String& other) const {
  return buffer_ == other.buffer_ || std::strcmp(buffer_->text(), other.buffer_->text()) == 0;
}

uint64_t util_String::computeHash() const {
  const uint64_t hash = stringHash(buffer_->text());
  buffer_->setCachedHash(hash);
  return hash;
}

bool util_HashTraits<util_String>::equal(const util_String& stored, const char* key) {
  return std::strcmp(stored.c_str(), key) == 0;
}

void util_String::write(db_ObjectStream& stream) {
  stream.writeInt(-1);
  stream.writeRefInline(buffer_);
}

void util_String::read(db_ObjectStream& stream) {
  int32_t form = 0;
  stream.readInt(form);
  if (form < 0) {
    StringBuffer* stored = nullptr;
    stream.readRefInlineAs(stored);
    // A null reference only comes from a damaged file; the string then stays
    // a valid empty string.
    if (stored == buffer_) return;
    if (!stored)
      stored = makeStringBuffer("");
    else
      stream.noteHolder(stored);
    buffer_->release();
    buffer_ = stored;
    return;
  }
  stream.checkCount(form);
  std::string text(static_cast<size_t>(form), '\0');
  stream.readBytes(text.data(), text.size());
  assign(text.c_str());
}
