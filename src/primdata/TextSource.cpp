#include "primdata/TextSource.h"

#include "core/util/Runtime.h"

namespace primitives {

void ITextSrc::pick(const render::picking::ObjectPtr& object,
                    const render::picking::PickRequest& request) {
  if (request.objectFilter && !request.objectFilter(object)) return;
  switch (request.mode) {
    case render::picking::PickRequest::RayPick:
      pickRay(object, request);
      break;
    case render::picking::PickRequest::VolumePick:
      if (pickHull(object, request)) request.objectCallback(object);
      break;
    case render::picking::PickRequest::EveryObject:
      request.objectCallback(object);
      break;
    default:
      break;
  }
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

}  // namespace primitives
