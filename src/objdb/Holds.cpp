#include "objdb/Holds.h"

namespace objdb {

namespace {

std::atomic<uint64_t>& cutCount() {
  static constinit std::atomic<uint64_t> count{0};
  return count;
}

std::atomic<FreedNotice>& freedNotice() {
  static constinit std::atomic<FreedNotice> notice{nullptr};
  return notice;
}

}  // namespace

HoldToken* Holdable::hold() const {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token == nullptr) {
    auto* made = new HoldToken(const_cast<Holdable*>(this));
    // Another thread's first hold may have won: its token is the one.
    if (token_.compare_exchange_strong(token, made, std::memory_order_acq_rel)) {
      token = made;
    } else {
      delete made;
    }
  }
  token->retain();
  return token;
}

Holdable::~Holdable() {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token == nullptr) return;
  cutHolds();
  token->release();
}

uint64_t cutsSoFar() {
  return cutCount().load(std::memory_order_acquire);
}

void Holdable::cutHolds() noexcept {
  HoldToken* token = token_.load(std::memory_order_acquire);
  if (token == nullptr) return;
  token->object_.store(nullptr, std::memory_order_release);
  // After the cut: whoever sees the grown count sees the token cut. A token
  // cut early and again by ~Holdable grows it twice, which costs a list one
  // more look at most.
  cutCount().fetch_add(1, std::memory_order_release);
}

void setFreedNotice(FreedNotice notice) {
  freedNotice().store(notice, std::memory_order_release);
}

void noticeFreed(void* address) {
  if (FreedNotice notice = freedNotice().load(std::memory_order_acquire)) notice(address);
}

}  // namespace objdb
