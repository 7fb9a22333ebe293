/*
 * Gives the bridge tests their shared setup: class keys registered once per process, object keys
 * counted up from 1000, and a command batch dispatched into a reply buffer that is zeroed
 * beforehand.
 */
#include "BridgeTestSupport.h"

#include <atomic>

namespace bridgetest {

void registerTestClassKeys() {
  // The initializer of the static runs once even when several threads call, and is tried again if
  // it threw.
  static bool done = [] {
    registerTestClasses();
    NativeManager::registerClassKey(kShapeKey, kShapeName);
    NativeManager::registerClassKey(kCounterKey, kCounterName);
    NativeManager::registerClassKey(kGaugeKey, kGaugeName);
    NativeManager::registerClassKey(kWidgetKey, kWidgetName);
    return true;
  }();
  (void)done;
}

uint32_t newObjectKey() {
  static std::atomic<uint32_t> next{1000};
  return next++;
}

Replies run(const Commands& commands, size_t replyCapacity, std::shared_ptr<INativeImpl> java) {
  Replies replies;
  replies.bytes.assign(replyCapacity, 0);
  NativeManager::dispatch(std::move(java), commands.bytes.data(), commands.bytes.size(),
                          replies.bytes.data(), replyCapacity, commands.count, false, 0, 0);
  return replies;
}

}  // namespace bridgetest
