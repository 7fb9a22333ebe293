#include "core/text/StringMap.h"

#include "core/util/Runtime.h"

namespace intl {

const std::shared_ptr<IStringMap>& currentStringMap() {
  // A service of the runtime, never destroyed without one: texts may still be translated while
  // the process exits.
  static constinit runtime::Service<std::shared_ptr<IStringMap>> map(runtime::Stage::Text);
  return map.get(
      [] { return new std::shared_ptr<IStringMap>(std::make_shared<DefaultStringMap>()); });
}

}  // namespace intl

const wchar_t* translate(const std::shared_ptr<intl::IStringMap>& map, const wchar_t* text) {
  const wchar_t* translated = map ? map->lookup(text) : nullptr;
  return translated != nullptr ? translated : text;
}

const wchar_t* translate(const wchar_t* text) {
  return translate(intl::currentStringMap(), text);
}
