#include "core/notify/Modifiable.h"

Modifiable::Listeners::~Listeners() {
  release();
}

void Modifiable::Listeners::release() {
  if (tag_ == kTwo) delete[] pair();
  if (tag_ == kList) delete list();
  data_ = nullptr;
  tag_ = kNone;
}

void Modifiable::Listeners::add(IModifiedListener* listener) {
  switch (tag_) {
    case kNone:
      data_ = listener;
      tag_ = kOne;
      break;
    case kOne:
      data_ = new IModifiedListener* [2] { static_cast<IModifiedListener*>(data_), listener };
      tag_ = kTwo;
      break;
    case kTwo: {
      auto* grown = new List{pair()[0], pair()[1], listener};
      delete[] pair();
      data_ = grown;
      tag_ = kList;
      break;
    }
    case kList:
      list()->push_back(listener);
      break;
  }
}

void Modifiable::Listeners::remove(IModifiedListener* listener) {
  switch (tag_) {
    case kNone:
      break;
    case kOne:
      if (data_ == listener) release();
      break;
    case kTwo: {
      IModifiedListener* kept;
      if (pair()[0] == listener) {
        kept = pair()[1];
      } else if (pair()[1] == listener) {
        kept = pair()[0];
      } else {
        break;
      }
      release();
      data_ = kept;
      tag_ = kOne;
      break;
    }
    case kList:
      list()->remove(listener);
      // Exactly two left go back to a block; other counts stay a list.
      if (list()->size() == 2) {
        auto* shrunk = new IModifiedListener* [2] { list()->front(), list()->back() };
        release();
        data_ = shrunk;
        tag_ = kTwo;
      }
      break;
  }
}

std::vector<IModifiedListener*> Modifiable::Listeners::snapshot() const {
  switch (tag_) {
    case kOne:
      return {static_cast<IModifiedListener*>(data_)};
    case kTwo:
      return {pair()[0], pair()[1]};
    case kList:
      return {list()->begin(), list()->end()};
    case kNone:
      break;
  }
  return {};
}

void Modifiable::modified(Modifiable*, uint32_t flags) {
  modified(flags);
}

void Modifiable::notifySecondary(uint32_t flags) {
  listeners_.forEach(
      [this, flags](IModifiedListener* listener) { listener->secondaryModified(this, flags); });
}

void Modifiable::modified(uint32_t flags) {
  listeners_.forEach(
      [this, flags](IModifiedListener* listener) { listener->modified(this, flags); });
}
