/*
 * Keeps one process-wide maker for program caches; setMaker affects later make calls only.
 */
#include "render/MaterialPrograms.h"

#include <atomic>

namespace render {

namespace {

std::atomic<MaterialPrograms::Maker> gMaker{nullptr};

}  // namespace

void MaterialPrograms::setMaker(Maker maker) {
  gMaker.store(maker);
}

std::shared_ptr<MaterialPrograms> MaterialPrograms::make() {
  // Loaded once, so the null test and the call use the same pointer.
  const Maker maker = gMaker.load();
  return maker != nullptr ? maker() : std::make_shared<MaterialPrograms>();
}

}  // namespace render
