#include "primitives/AttrSetBuf.h"

#include <memory>

namespace primitives {

AttrInternTable::AttrInternTable() : map_(nextTableSize(103), 0.75f) {}

uint64_t AttrInternTable::Traits::hash(const InlineAttrSetBuf* buf) {
  return buf->hash();
}

bool AttrInternTable::Traits::equal(const InlineAttrSetBuf* stored, const ByContents& q) {
  return stored->equals(*q.buf);
}

InlineAttrSetBuf* AttrInternTable::findEqual(const InlineAttrSetBuf& buf) const {
  const auto pos = map_.find(ByContents{&buf});
  return pos ? const_cast<InlineAttrSetBuf*>(pos.node->key) : nullptr;
}

void AttrInternTable::insert(InlineAttrSetBuf* buf) {
  map_.insert(buf, 0);
}

bool AttrInternTable::unlink(InlineAttrSetBuf* buf) {
  const auto pos = map_.find(static_cast<const InlineAttrSetBuf*>(buf));
  if (!pos) return false;
  map_.erase(pos);
  return true;
}

bool AttrInternTable::contains(const InlineAttrSetBuf* buf) const {
  // A walk, not a lookup: the pointer may be one of a buffer already freed.
  for (const auto& entry : map_) {
    if (entry.key == buf) return true;
  }
  return false;
}

void InlineAttrSetBuf::release(InlineAttrSetBuf* buf) {
  if (--buf->refCount_ != 0) return;
  buf->internTable().unlink(buf);
  delete buf;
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
  AttrInternTable& table = buf->internTable();
  if (InlineAttrSetBuf* equal = table.findEqual(*buf)) {
    retain(equal);
    // The handle's reference; a private copy has no other.
    release(buf);
    return equal;
  }
  // Should the entry not fit, the buffer stays private to the handle and is
  // freed at its last release like any other.
  table.insert(buf);
  return buf;
}

}  // namespace primitives
