/*
 * Answers pick requests for text sources and supplies the shared empty source, which meets any
 * index with a default string and attribute set.
 */
#include "primitives/TextSource.h"

namespace primitives {

void ITextSrc::pick(const render::picking::ObjectPtr& object,
                    const render::picking::PickRequest& request) {
  // The filter runs before any hit test, so a rejected object is reported in no mode; an unset
  // filter passes all.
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

const std::shared_ptr<EmptyTextSrc>& EmptyTextSrc::instance() {
  // Never destroyed: scene objects made during exit still find it.
  static const auto* const shared = new std::shared_ptr<EmptyTextSrc>(new EmptyTextSrc());
  return *shared;
}

const RenderString& EmptyTextSrc::text(uint64_t /*index*/) const {
  // Never freed, so the returned reference stays valid during exit too.
  static const auto* const defaults = new RenderString();
  return *defaults;
}

TextAttrSetRef EmptyTextSrc::attrSet(uint64_t /*index*/) const {
  return TextAttrSetBuf::defaultRef();
}

}  // namespace primitives
