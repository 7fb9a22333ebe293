/*
 * Holds one process-wide key behind a mutex and XORs bytes with an XTEA keystream. Callers take a
 * copy of the key and pass it to the transform, which touches no shared state, so a later key
 * change does not disturb work already under way.
 */
#include "io/Cipher.h"

#include <cstdlib>
#include <mutex>

#include "core/util/Runtime.h"
namespace {

constexpr CipherKey kDefaultKey = {0x3c, 0x91, 0x5e, 0x07, 0xa2, 0x6b, 0xd4, 0x18,
                                   0x7f, 0xe0, 0x43, 0xb9, 0x25, 0x8a, 0xcd, 0x56};

struct KeySetting {
  std::mutex lock;
  CipherKey key;

  KeySetting() : key(kDefaultKey) {
    // A malformed variable leaves the default key in place, since parsing writes the key only on
    // success.
    if (const char* text = std::getenv("VANDRILE_CIPHER_KEY")) parseCipherKey(text, key);
  }
};

KeySetting& keySetting() {
  // A service of the runtime, never destroyed without one: streams may outlive statics.
  static constinit runtime::Service<KeySetting> setting(runtime::Stage::Objects);
  return setting.get();
}

std::uint32_t word(const CipherKey& key, int i) {
  // Big-endian: bytes 01 02 03 04 give 0x01020304.
  return std::uint32_t(key[4 * i]) << 24 | std::uint32_t(key[4 * i + 1]) << 16 |
         std::uint32_t(key[4 * i + 2]) << 8 | std::uint32_t(key[4 * i + 3]);
}

// One XTEA encryption of the 64-bit value v (32 rounds).
std::uint64_t xtea(const std::uint32_t k[4], std::uint64_t v) {
  std::uint32_t v0 = std::uint32_t(v >> 32), v1 = std::uint32_t(v), sum = 0;
  constexpr std::uint32_t delta = 0x9E3779B9;
  for (int i = 0; i < 32; ++i) {
    // v0 uses sum before delta is added and v1 after it; another order would yield a different
    // keystream and make existing files unreadable.
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    sum += delta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
  }
  return std::uint64_t(v0) << 32 | v1;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void setCipherKey(const CipherKey& key) {
  KeySetting& s = keySetting();
  std::lock_guard<std::mutex> hold(s.lock);
  s.key = key;
}

CipherKey cipherKey() {
  KeySetting& s = keySetting();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.key;
}

bool parseCipherKey(const char* text, CipherKey& key) {
  CipherKey parsed;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    int hi = hexDigit(text[2 * i]);
    // The second digit is fetched only after a valid first one, so a short text stops at its
    // terminator and is not read past.
    int lo = hi < 0 ? -1 : hexDigit(text[2 * i + 1]);
    if (lo < 0) return false;
    parsed[i] = std::uint8_t(hi << 4 | lo);
  }
  if (text[2 * parsed.size()] != '\0') return false;
  key = parsed;
  return true;
}

void cipherTransform(const CipherKey& key, std::int64_t blockStart, unsigned char* bytes,
                     std::size_t count) {
  const std::uint32_t k[4] = {word(key, 0), word(key, 1), word(key, 2), word(key, 3)};
  // blockStart must be a multiple of 8, as the division drops a remainder; block start 4096 begins
  // at counter 512.
  std::uint64_t counter = static_cast<std::uint64_t>(blockStart) / 8;
  for (std::size_t i = 0; i < count; i += 8, ++counter) {
    std::uint64_t stream = xtea(k, counter);
    // The highest byte of the group comes first (shift 56 for j = 0); a last group of 3 bytes uses
    // only the top three.
    for (std::size_t j = 0; j < 8 && i + j < count; ++j)
      bytes[i + j] ^= static_cast<unsigned char>(stream >> (56 - 8 * j));
  }
}
