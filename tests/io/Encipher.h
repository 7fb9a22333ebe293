#pragma once

#include <cstdint>
#include <vector>

#include "io/Cipher.h"

// Builds a file in the enciphered form: signature, mode (big-endian 32-bit),
// payload length (big-endian 64-bit) and the payload, in mode 1 padded to
// whole blocks and transformed with key.
inline std::vector<unsigned char> encipher(const std::vector<unsigned char>& payload,
                                           std::uint32_t mode, const CipherKey& key = cipherKey()) {
  std::vector<unsigned char> out(kCipherSignature.begin(), kCipherSignature.end());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(mode >> (8 * i)));
  std::uint64_t length = payload.size();
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<unsigned char>(length >> (8 * i)));
  std::vector<unsigned char> body = payload;
  if (mode == 1) {
    body.resize((body.size() + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize);
    for (std::size_t at = 0; at < body.size(); at += kCipherBlockSize)
      cipherTransform(key, static_cast<std::int64_t>(at), body.data() + at, kCipherBlockSize);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
