#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "io/DataReadStream.h"

// The keys under which Java knows a native object.
struct JavaKeys {
  int32_t classKey = -1;
  uint32_t objectKey = 0;
  // Java has not told the class key of the object's class yet. The running batch asks Java for
  // it once it has let the interpreter lock go, and finishes the record at `record` then.
  bool classKeyPending = false;
};

// The class key and object key of an object handed to Java, given as its most-derived object and
// run-time type, for the ObjectRef record that is to be written at `record` in the reply. An
// object Java does not know yet (object key 0) is parked by address until Java connects it to a
// key. A class key Java has not told yet is never asked for here, under the interpreter lock:
// outside a batch that is an error.
JavaKeys lookupJavaKeys(const std::shared_ptr<void>& object, const std::type_info& type,
                        unsigned char* record);

// The argument stream of one command, read in place from the command bytes in the machine's byte
// order, with the cursor of the replies. Every read is checked against the bytes of the message
// and every reply against the capacity of the reply buffer; the reads are the stream's own, so
// that the commands of a batch cost no call through the byte-stream interface.
class NativeStream final : public DataReadStream {
 public:
  NativeStream(const unsigned char* bytes, size_t size, unsigned char* replyBegin,
               size_t replyCapacity);

  uint64_t read(void* buffer, uint64_t count) override {
    take(buffer, count);
    return count;
  }
  int64_t position() override { return static_cast<int64_t>(pos_); }
  bool atEnd() override { return pos_ >= size_; }
  int64_t size() override { return static_cast<int64_t>(size_); }
  // Like every byte stream, seeking checks nothing; the next read does.
  bool seek(int64_t offset) override {
    pos_ = static_cast<uint64_t>(offset);
    return true;
  }
  bool skip(int64_t count) override {
    pos_ += static_cast<uint64_t>(count);
    return true;
  }
  int64_t available() override { return static_cast<int64_t>(left()); }

  void readFully(void* buffer, uint64_t count) override { take(buffer, count); }
  bool readBool() override { return value<uint8_t>() != 0; }
  uint8_t readByte() override { return value<uint8_t>(); }
  char readChar() override { return value<char>(); }
  char16_t readWChar() override { return value<char16_t>(); }
  double readDouble() override { return value<double>(); }
  float readFloat() override { return value<float>(); }
  int32_t readInt() override { return value<int32_t>(); }
  uint32_t readUInt() override { return value<uint32_t>(); }
  int64_t readLong() override { return value<int64_t>(); }
  uint64_t readULong() override { return value<uint64_t>(); }
  int16_t readShort() override { return value<int16_t>(); }
  uint16_t readUShort() override { return value<uint16_t>(); }

  void readWChars(char16_t* out, uint64_t n) override { values(out, n); }
  void readDoubles(double* out, uint64_t n) override { values(out, n); }
  void readFloats(float* out, uint64_t n) override { values(out, n); }
  void readInts(int32_t* out, uint64_t n) override { values(out, n); }
  void readUInts(uint32_t* out, uint64_t n) override { values(out, n); }
  void readLongs(int64_t* out, uint64_t n) override { values(out, n); }
  void readULongs(uint64_t* out, uint64_t n) override { values(out, n); }
  void readShorts(int16_t* out, uint64_t n) override { values(out, n); }
  void readUShorts(uint16_t* out, uint64_t n) override { values(out, n); }

  // Strings on the wire: a uint32 count of UTF-16 units, then the units. The count is checked
  // against the bytes left before anything is reserved.
  std::u16string readWString() override;
  void readWStringInto(std::u16string& text) override;
  // A wire string converted with the C run-time locale, replacing the text; a text the locale
  // cannot represent becomes empty.
  std::string readString() override;
  void readStringInto(std::string& text) override;

  void writeBytes(const void* bytes, size_t count);
  void writeByte(uint8_t value) { writeValue(value); }
  // One byte, 0 or 1.
  void writeBool(bool value) { writeValue(static_cast<uint8_t>(value ? 1 : 0)); }
  void writeInt(int32_t value) { writeValue(value); }
  void writeUInt(uint32_t value) { writeValue(value); }
  void writeLong(int64_t value) { writeValue(value); }
  void writeULong(uint64_t value) { writeValue(value); }
  void writeFloat(float value) { writeValue(value); }
  void writeDouble(double value) { writeValue(value); }
  // An int32 count of UTF-16 units, then the units.
  void writeString(const std::u16string& text);

  // The ObjectRef record of a native object: int32 -1 for none; else int32 class key, int32
  // object key and the 8-byte address of the most-derived object.
  template <class T>
  void writeObjectRef(const std::shared_ptr<T>& object);

  unsigned char* replyBegin() const { return replyBegin_; }
  unsigned char* replyCursor() const { return replyCursor_; }
  size_t replySize() const { return static_cast<size_t>(replyCursor_ - replyBegin_); }
  size_t replyRoom() const { return static_cast<size_t>(replyEnd_ - replyCursor_); }
  // Raises an error unless `count` more reply bytes fit.
  void requireReplyRoom(size_t count) const;

  // Counts the method handlers reached through this stream, so that a call passed up a base
  // chain that never reached its declaring class is noticed.
  uint64_t handlersReached() const { return handlersReached_; }
  void noteHandlerReached() { ++handlersReached_; }

 private:
  uint64_t left() const { return pos_ >= size_ ? 0 : size_ - pos_; }
  void take(void* buffer, uint64_t count) {
    if (count > left()) throwShortRead();
    if (count != 0) std::memcpy(buffer, bytes_ + pos_, count);
    pos_ += count;
  }
  template <class V>
  V value() {
    if (sizeof(V) > left()) throwShortRead();
    V v;
    std::memcpy(&v, bytes_ + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  template <class V>
  void values(V* out, uint64_t n) {
    if (n > left() / sizeof(V)) throwShortRead();
    take(out, n * sizeof(V));
  }

  template <class V>
  void writeValue(V value) {
    static_assert(std::is_trivially_copyable_v<V>);
    requireReplyRoom(sizeof value);
    std::memcpy(replyCursor_, &value, sizeof value);
    replyCursor_ += sizeof value;
  }

  const unsigned char* bytes_;
  uint64_t size_;
  uint64_t pos_ = 0;
  unsigned char* replyBegin_;
  unsigned char* replyCursor_;
  unsigned char* replyEnd_;
  uint64_t handlersReached_ = 0;
};

template <class T>
void NativeStream::writeObjectRef(const std::shared_ptr<T>& object) {
  if (object == nullptr) {
    writeInt(-1);
    return;
  }
  // The whole record must fit before the object is looked up: the lookup may park it.
  requireReplyRoom(16);
  std::shared_ptr<void> whole;
  const std::type_info* type;
  if constexpr (std::is_polymorphic_v<T>) {
    whole =
        std::shared_ptr<void>(object, const_cast<void*>(dynamic_cast<const void*>(object.get())));
    type = &typeid(*object);
  } else {
    whole = std::const_pointer_cast<std::remove_const_t<T>>(object);
    type = &typeid(T);
  }
  JavaKeys keys = lookupJavaKeys(whole, *type, replyCursor_);
  writeInt(keys.classKey);
  if (keys.classKey == -1 && !keys.classKeyPending) return;
  writeUInt(keys.objectKey);
  writeULong(reinterpret_cast<uintptr_t>(whole.get()));
}
