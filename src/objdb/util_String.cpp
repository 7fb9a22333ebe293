#include "objdb/util_String.h"

#include "core/util/Runtime.h"

#include "objdb/db_ObjectStream.h"

#include <cstring>
#include <string>

StringBuffer::StringBuffer() = default;

StringBuffer::StringBuffer(const char* text, int64_t hash) : hash_(static_cast<uint64_t>(hash)) {
  const auto length = static_cast<int64_t>(std::strlen(text));
  std::memcpy(makeRoom(length), text, static_cast<size_t>(length));
}

StringBuffer::~StringBuffer() {
  if (!inPlace()) delete[] onHeap_;
  length_ = 0;
  setCachedHash(kNoHash);
}

char* StringBuffer::makeRoom(int64_t length) {
  if (!inPlace()) delete[] onHeap_;
  length_ = 0;
  std::memset(inPlace_, 0, sizeof inPlace_);
  if (length < kInPlaceBytes) {
    length_ = length;
    return inPlace_;
  }
  onHeap_ = new char[static_cast<size_t>(length) + 1]();
  length_ = length;
  return onHeap_;
}

StringBuffer* StringBuffer::empty() {
  // A service of the last stage but one: strings held by the other services
  // still release it while they go.
  static constinit runtime::Service<StringBuffer> buffer(runtime::Stage::Empties);
  return &buffer.get([] { return new StringBuffer("", -1); });
}

void StringBuffer::write(db_ObjectStream& stream) {
  stream.writeInt(0);
  stream.writeInt(static_cast<int32_t>(count()));
  stream.writeInt(static_cast<int32_t>(length_));
  stream.writeBytes(text(), static_cast<size_t>(length_));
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
  // Zero bytes stand where the data ends early.
  stream.readBytes(makeRoom(length), static_cast<size_t>(length));
  setCachedHash(kNoHash);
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
  if (form >= 0) {
    readText(stream, form);
    return;
  }
  // The stream notes this string as a holder of any other buffer.
  StringBuffer* stored = stream.readStringBufferRef(buffer_);
  if (stored != buffer_) takeBuffer(stored);
}

void util_String::takeBuffer(StringBuffer* buffer) {
  // A null reference only comes from a damaged file; the string then stays
  // a valid empty string.
  if (buffer == nullptr) buffer = makeStringBuffer("");
  buffer_->release();
  buffer_ = buffer;
}

void util_String::readText(db_ObjectStream& stream, int32_t length) {
  stream.checkCount(length);
  std::string text(static_cast<size_t>(length), '\0');
  stream.readBytes(text.data(), text.size());
  if (!stream.isUnread(buffer_)) {
    assign(text.c_str());
    return;
  }
  StringBuffer* replacement = makeStringBuffer(text.c_str());
  stream.giveBackUnread(buffer_);
  buffer_ = replacement;
}
