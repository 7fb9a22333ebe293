/*
 * Implements the keeper's cleanup, its per-session counting and the sessions that install it on a
 * model.
 */
#include "nmt/EntityKeeper.h"

namespace nmt {

namespace {

template <class Kind>
void freeRetired(Kind& kind) {
  for (auto& entry : kind.entries) {
    // Live records are skipped because the model still uses them.
    if (entry.retired) delete entry.record;
  }
  kind.entries.clear();
}

}  // namespace

EntityKeeper::~EntityKeeper() {
  std::apply([](auto&... kind) { (freeRetired(kind), ...); }, kinds_);
}

void EntityKeeper::restart() {
  // Entries stay; only the counts restart, so a redo's first make meets entry 0 again.
  std::apply([](auto&... kind) { ((kind.made = 0), ...); }, kinds_);
}

std::size_t EntityKeeper::retiredCount() const {
  std::size_t n = 0;
  std::apply(
      [&n](const auto&... kind) {
        (
            [&n](const auto& k) {
              for (const auto& entry : k.entries) n += entry.retired ? 1 : 0;
            }(kind),
            ...);
      },
      kinds_);
  return n;
}

EntityKeeper::Session::Session(TopModel& model, EntityKeeper& keeper)
    : model_(model), previous_(model.keeper) {
  model.keeper = &keeper;
  keeper.restart();
}

EntityKeeper::Session::~Session() {
  // Nested sessions must therefore close in reverse order of opening.
  model_.keeper = previous_;
}

}  // namespace nmt
