/*
 * Sets up the stream over a command's bytes and the reply buffer, and implements its string reads
 * and checked reply writes. Both string forms end in readWStringInto, the narrow one converting
 * the units afterwards. Writes check the room before they move the shared reply cursor, so a
 * refused one leaves the replies as they were.
 */
#include "bridge/NativeStream.h"

#include "bridge/BridgeError.h"
#include "core/text/StringConv.h"
#include "io/ByteArrayReadStream.h"

NativeStream::NativeStream(const unsigned char* bytes, size_t size, unsigned char* replyBegin,
                           size_t replyCapacity)
    // The base's stream covers the same bytes; the reads of this class never go through it.
    : DataReadStream(
          std::make_shared<ByteArrayReadStream>(const_cast<unsigned char*>(bytes), size, false),
          nativeByteOrder()),
      bytes_(bytes),
      size_(size),
      replyBegin_(replyBegin),
      replyCursor_(replyBegin),
      replyEnd_(replyBegin + replyCapacity) {}

void NativeStream::readWStringInto(std::u16string& text) {
  uint32_t count = readUInt();
  // Dividing avoids a product that could wrap: with 7 bytes left, 7 / 2 admits 3 units.
  if (count > left() / sizeof(char16_t)) throwShortRead();
  // The units are appended, whereas readStringInto replaces its text.
  size_t old = text.size();
  text.resize(old + count);
  readFully(text.data() + old, count * sizeof(char16_t));
}

std::u16string NativeStream::readWString() {
  std::u16string text;
  readWStringInto(text);
  return text;
}

void NativeStream::readStringInto(std::string& text) {
  std::u16string units = readWString();
  std::wstring wide;
  wide.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000;
    // Units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i consumes the low half. An
    // unpaired surrogate is passed on unchanged.
    if (pair) unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
    wide.push_back(static_cast<wchar_t>(unit));
  }
  text = toNarrowString(wide, kEncodingCLocale);
}

std::string NativeStream::readString() {
  std::string text;
  readStringInto(text);
  return text;
}

void NativeStream::requireReplyRoom(size_t count) const {
  if (count > replyRoom()) {
    throw bridgeError(
        L"A reply of %zu bytes does not fit in the %zu bytes left of the reply buffer", count,
        replyRoom());
  }
}

void NativeStream::writeBytes(const void* bytes, size_t count) {
  requireReplyRoom(count);
  if (count != 0) std::memcpy(replyCursor_, bytes, count);
  replyCursor_ += count;
}

void NativeStream::writeString(const std::u16string& text) {
  // Count and units are checked together, 10 bytes for 3 units, so no count is left without its
  // text.
  requireReplyRoom(sizeof(int32_t) + text.size() * sizeof(char16_t));
  writeInt(static_cast<int32_t>(text.size()));
  writeBytes(text.data(), text.size() * sizeof(char16_t));
}
