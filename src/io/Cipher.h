#pragma once

// The enciphered file form read by DecryptReadStream: the signature, a mode
// number (unsigned 32-bit, big-endian), the payload length (signed 64-bit,
// big-endian) and the payload. In mode 1 the payload is stored as whole blocks
// of kCipherBlockSize bytes, each transformed with the key (XTEA in counter
// mode, the counter numbering 8-byte groups from the start of the payload, so
// any block can be deciphered on its own and the transformation is its own
// inverse).
//
// The key is a setting: setCipherKey, else the environment variable
// VANDRILE_CIPHER_KEY (32 hexadecimal digits), else the default key the files
// of earlier releases were written with.

#include <array>
#include <cstddef>
#include <cstdint>

using CipherKey = std::array<std::uint8_t, 16>;

inline constexpr std::array<unsigned char, 8> kCipherSignature = {0x89, 'V', 'N', 'D',
                                                                  'E',  'N', 'C', 0x1A};
inline constexpr std::size_t kCipherBlockSize = 4096;

// Replaces the key for streams made afterwards (any thread).
void setCipherKey(const CipherKey& key);
// The key in force.
CipherKey cipherKey();
// Parses 32 hexadecimal digits; false (key untouched) on anything else.
bool parseCipherKey(const char* text, CipherKey& key);

// Enciphers or deciphers (the same operation) count bytes of the block that
// starts blockStart bytes into the payload.
void cipherTransform(const CipherKey& key, std::int64_t blockStart, unsigned char* bytes,
                     std::size_t count);
