#include "primdata/TextSource.h"

#include "core/util/Runtime.h"

namespace primdata {

void ITextSrc::pick(const render::picking::ObjectPtr& object,
                    const render::picking::PickRequest& request) {
  render::picking::pickByMode(
      object, request, [this](const auto& o, const auto& r) { pickRay(o, r); },
      [this](const auto& o, const auto& r) { return pickHull(o, r); });
}

// The shared source and its one label are services of the runtime
// (core/util/Runtime.h), like the default attribute sets they go with.
const std::shared_ptr<EmptyTextSrc>& EmptyTextSrc::instance() {
  static constinit runtime::Service<std::shared_ptr<EmptyTextSrc>> shared(runtime::Stage::Caches);
  return shared.get([] { return new std::shared_ptr<EmptyTextSrc>(new EmptyTextSrc()); });
}

const RenderString& EmptyTextSrc::text(uint64_t /*index*/) const {
  static constinit runtime::Service<RenderString> defaults(runtime::Stage::Caches);
  return defaults.get();
}

TextAttrSetRef EmptyTextSrc::attrSet(uint64_t /*index*/) const {
  return TextAttrSetBuf::defaultRef();
}

}  // namespace primdata
