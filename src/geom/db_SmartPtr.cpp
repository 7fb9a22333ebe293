#include "geom/db_SmartPtr.h"

#include "core/util/Runtime.h"
#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "objdb/db_ObjectStream.h"

template <class T>
ObjectRep* db_SmartPtr<T>::nullRep() {
  static constinit runtime::Service<ObjectRep> rep(runtime::Stage::Empties);
  return &rep.get([] {
    auto* made = new ObjectRep(nullptr, 1);
    made->permanent_ = true;
    return made;
  });
}

template <class T>
db_SmartPtr<T>::db_SmartPtr() : rep_(nullptr) {
  take(nullRep());
}

template <class T>
db_SmartPtr<T>::db_SmartPtr(T* object, bool owns) : rep_(nullptr) {
  if (object == nullptr) {
    take(nullRep());
    return;
  }
  // The extra share of a borrowed object stands for its outside owner, so
  // that the handles never bring the count to zero.
  rep_ = new ObjectRep(object, owns ? 1 : 2);
  rep_->borrowed_ = !owns;
}

template <class T>
db_SmartPtr<T>::db_SmartPtr(const db_SmartPtr& other) : rep_(nullptr) {
  take(other.rep_);
}

template <class T>
db_SmartPtr<T>& db_SmartPtr<T>::operator=(const db_SmartPtr& other) {
  if (rep_ != other.rep_) {
    ObjectRep* source = other.rep_;
    if (!source->permanent_) ++source->count_;
    drop();
    rep_ = source;
  }
  return *this;
}

template <class T>
db_SmartPtr<T>::~db_SmartPtr() {
  drop();
}

template <class T>
void db_SmartPtr<T>::read(db_ObjectStream& stream) {
  drop();
  // A reference to anything but a rep fails the read.
  ObjectRep* rep = nullptr;
  stream.readRefAs(rep);
  if (rep == nullptr || (rep->bodyRead_ && rep->object_ == nullptr)) {
    // A stored null handle shares the null rep; only a damaged file refers
    // to no rep at all, and the handle must still hold one.
    take(nullRep());
    return;
  }
  // The rep holds the share of this handle once the read ends.
  rep_ = rep;
  stream.noteHolder(rep);
  if (!rep->bodyRead_) rep->pendingHandles_.emplace_back(&rep_, nullRep());
}

template <class T>
void db_SmartPtr<T>::write(db_ObjectStream& stream) {
  stream.writeRef(rep_);
}

template <class T>
const char* db_SmartPtr<T>::className() const {
  return "class db_SmartPtr<T>";
}

template <class T>
T* db_SmartPtr<T>::get() const {
  return rep_ != nullptr ? dynamic_cast<T*>(rep_->object_) : nullptr;
}

template <class T>
void db_SmartPtr<T>::release() {
  drop();
  take(nullRep());
}

template <class T>
void db_SmartPtr<T>::drop() {
  ObjectRep* rep = rep_;
  rep_ = nullptr;
  if (rep == nullptr || rep->permanent_) return;
  if (!rep->pendingHandles_.empty()) {
    auto& pending = rep->pendingHandles_;
    for (auto at = pending.begin(); at != pending.end(); ++at) {
      if (at->first == &rep_) {
        pending.erase(at);
        break;
      }
    }
  }
  --rep->count_;
  if (rep->count_ == 0) {
    delete rep->object_;
    delete rep;
  } else if (rep->borrowed_ && rep->count_ == 1) {
    // Only the outside owner's share is left: the rep goes, the object stays.
    delete rep;
  }
}

template <class T>
void db_SmartPtr<T>::take(ObjectRep* rep) {
  rep_ = rep;
  if (!rep->permanent_) ++rep->count_;
}

template class db_SmartPtr<Curve2d>;
template class db_SmartPtr<Curve3d>;
template class db_SmartPtr<Surface>;

namespace {

template <class C>
void makeHandles(const std::vector<C*>& curves, std::vector<db_SmartPtr<C>>& handles) {
  if (handles.capacity() < curves.size()) handles.reserve(curves.size());
  for (C* curve : curves) handles.push_back(db_SmartPtr<C>(curve));
}

}  // namespace

void makeCurveHandles(const std::vector<Curve2d*>& curves,
                      std::vector<db_SmartPtr<Curve2d>>& handles) {
  makeHandles(curves, handles);
}

void makeCurveHandles(const std::vector<Curve3d*>& curves,
                      std::vector<db_SmartPtr<Curve3d>>& handles) {
  makeHandles(curves, handles);
}
