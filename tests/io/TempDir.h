/*
 * Adds helpers to TempDir for reading whole files and making test bytes.
 */
#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<unsigned char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* Gives 1, 8, 15 and so on, modulo 256; the pattern repeats after 256 bytes. */
inline std::vector<unsigned char> iota(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return bytes;
}
