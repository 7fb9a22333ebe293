#pragma once

// Translation of user-visible texts. Every wide text the library puts into an
// exception or a formatted error passes through translate() first.

#include <memory>

namespace intl {

class IStringMap {
 public:
  virtual ~IStringMap() = default;
  // The translation of text, or null when the map has none.
  virtual const wchar_t* lookup(const wchar_t* text) const = 0;
};

// The map in use: every text is its own translation.
class DefaultStringMap : public IStringMap {
 public:
  const wchar_t* lookup(const wchar_t* text) const override { return text; }
};

// The process-wide map, a DefaultStringMap made on first use. It is never
// replaced and never destroyed.
const std::shared_ptr<IStringMap>& currentStringMap();

}  // namespace intl

// map's translation of text, or text itself when the map has none.
const wchar_t* translate(const std::shared_ptr<intl::IStringMap>& map, const wchar_t* text);
// The same through intl::currentStringMap().
const wchar_t* translate(const wchar_t* text);
