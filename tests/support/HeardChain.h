#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/notify/Modifiable.h"

// A chain of plain Modifiables, each hearing the one before, heard by a
// given Modifiable at its end: that one then hears through a chain `depth`
// links deep. For the tests of links refused past the depth limit, without
// building the chain out of scene objects. The links go with the chain.
class HeardChain {
 public:
  HeardChain(std::uint32_t depth, Modifiable& end) : end_(end) {
    for (std::uint32_t i = 0; i < depth; ++i) {
      links_.push_back(std::make_unique<Modifiable>());
      if (i > 0) links_[i - 1]->addListener(links_[i].get());
    }
    if (!links_.empty()) links_.back()->addListener(&end_);
  }
  ~HeardChain() {
    if (!links_.empty()) links_.back()->removeListener(&end_);
    for (std::size_t i = links_.size(); i > 1; --i)
      links_[i - 2]->removeListener(links_[i - 1].get());
  }
  HeardChain(const HeardChain&) = delete;
  HeardChain& operator=(const HeardChain&) = delete;

 private:
  Modifiable& end_;
  std::vector<std::unique_ptr<Modifiable>> links_;
};
