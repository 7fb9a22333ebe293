/*
 * Answers material states through the cache, calling computeState only on a miss, and sweeps
 * expired entries before an insertion once the threshold is reached.
 */
#include "shading/AMaterialProgram.h"

#include <algorithm>

namespace shading {

void MaterialStateCache::sweepIfDue() {
  if (entries_.size() < sweepAt_) return;
  std::erase_if(entries_, [](const auto& e) { return e.second.material.expired(); });
  // 100 survivors put the next sweep at 200 entries; 10 leave it at 64.
  sweepAt_ = std::max<std::size_t>(64, 2 * entries_.size());
}

render::MaterialState AMaterialProgram::materialState(
    const std::shared_ptr<render::Material>& material, bool vertexOpaque, bool vertexTranslucent,
    bool opacityIsOne) {
  return states_.get(material, vertexOpaque, vertexTranslucent, opacityIsOne,
                     [this](const std::shared_ptr<render::Material>& m, bool vo, bool vt,
                            bool one) { return computeState(m, vo, vt, one); });
}

}  // namespace shading
