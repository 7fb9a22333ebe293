#pragma once

// UTF-16 texts of the wire as UTF-8 paths and back. An unpaired surrogate
// becomes U+FFFD.

#include <string>

namespace scenebind {

std::string utf8Of(const std::u16string& text);
std::u16string utf16Of(const std::string& text);

}  // namespace scenebind
