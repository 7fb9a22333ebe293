#include "core/text/StringMap.h"

namespace intl {

const std::shared_ptr<IStringMap>& currentStringMap() {
  // Deliberately leaked: texts may still be translated while the process exits.
  static const auto* map = new std::shared_ptr<IStringMap>(std::make_shared<DefaultStringMap>());
  return *map;
}

}  // namespace intl

const wchar_t* translate(const std::shared_ptr<intl::IStringMap>& map, const wchar_t* text) {
  const wchar_t* translated = map ? map->lookup(text) : nullptr;
  return translated != nullptr ? translated : text;
}

const wchar_t* translate(const wchar_t* text) {
  return translate(intl::currentStringMap(), text);
}
