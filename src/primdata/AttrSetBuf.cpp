#include "primdata/AttrSetBuf.h"

#include <memory>

namespace primdata {

AttrInternTable::AttrInternTable() : map_(nextTableSize(103), 0.75f) {}

uint64_t AttrInternTable::Traits::hash(const InlineAttrSetBuf* buf) {
  return buf->hash();
}

bool AttrInternTable::Traits::equal(const InlineAttrSetBuf* stored, const ByContents& q) {
  return stored->equals(*q.buf);
}

InlineAttrSetBuf* AttrInternTable::findEqual(const InlineAttrSetBuf& buf) const {
  const std::lock_guard lock(mutex_);
  const auto pos = map_.find(ByContents{&buf});
  return pos ? const_cast<InlineAttrSetBuf*>(pos.node->key) : nullptr;
}

void AttrInternTable::insert(InlineAttrSetBuf* buf) {
  const std::lock_guard lock(mutex_);
  map_.insert(buf, 0);
}

bool AttrInternTable::unlink(InlineAttrSetBuf* buf) {
  const std::lock_guard lock(mutex_);
  const auto pos = map_.find(static_cast<const InlineAttrSetBuf*>(buf));
  if (!pos) return false;
  map_.erase(pos);
  return true;
}

bool AttrInternTable::contains(const InlineAttrSetBuf* buf) const {
  // A walk, not a lookup: the pointer may be one of a buffer already freed.
  const std::lock_guard lock(mutex_);
  for (const auto& entry : map_) {
    if (entry.key == buf) return true;
  }
  return false;
}

uint64_t AttrInternTable::size() const {
  const std::lock_guard lock(mutex_);
  return map_.size();
}

InlineAttrSetBuf* AttrInternTable::findOrInsert(InlineAttrSetBuf* buf) {
  const std::lock_guard lock(mutex_);
  if (const auto pos = map_.find(ByContents{buf})) {
    auto* equal = const_cast<InlineAttrSetBuf*>(pos.node->key);
    InlineAttrSetBuf::retain(equal);
    return equal;
  }
  // Should the entry not fit, the buffer stays private to the handle and is
  // freed at its last release like any other.
  map_.insert(buf, 0);
  return buf;
}

bool AttrInternTable::dropLast(InlineAttrSetBuf* buf) {
  const std::lock_guard lock(mutex_);
  // A lookup may have revived the buffer since the caller looked.
  if (buf->refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  if (const auto pos = map_.find(static_cast<const InlineAttrSetBuf*>(buf))) map_.erase(pos);
  return true;
}

void InlineAttrSetBuf::release(InlineAttrSetBuf* buf) {
  // Above one the count cannot reach zero here, and nothing but a lookup in
  // the table (under its lock) can raise it from one: only the step from
  // one to zero needs the lock.
  uint64_t count = buf->refCount_.load(std::memory_order_relaxed);
  while (count > 1) {
    if (buf->refCount_.compare_exchange_weak(count, count - 1, std::memory_order_release,
                                             std::memory_order_relaxed))
      return;
  }
  if (buf->internTable().dropLast(buf)) delete buf;
}

void InlineAttrSetBuf::beginEditRef(InlineAttrSetBuf*& handle) {
  if (handle->editCount_ != 0) {
    ++handle->editCount_;
    return;
  }
  InlineAttrSetBuf* copy = handle->clone();
  copy->editCount_ = 1;
  release(std::exchange(handle, copy));
}

void InlineAttrSetBuf::endEditRef(InlineAttrSetBuf*& handle) {
  handle = endEdit(handle);
}

InlineAttrSetBuf* InlineAttrSetBuf::endEdit(InlineAttrSetBuf* buf) {
  if (buf->editCount_ == 0 || --buf->editCount_ != 0) return buf;
  InlineAttrSetBuf* const found = buf->internTable().findOrInsert(buf);
  // The handle's reference; a private copy has no other.
  if (found != buf) release(buf);
  return found;
}

}  // namespace primdata
