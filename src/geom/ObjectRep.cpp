#include "geom/ObjectRep.h"

#include "objdb/db_ObjectStream.h"

void ObjectRep::read(db_ObjectStream& stream) {
  stream.readOwningRef(object_);
  std::int32_t stored = 0;
  stream.readInt(stored);
  bodyRead_ = true;
  if (object_ == nullptr) {
    // A stored null handle: the handles share the process-wide null rep
    // instead of this one, which nothing holds any more.
    for (auto [handle, nullRep] : pendingHandles_) {
      *handle = nullRep;
      ++nullRep->count_;
      stream.forgetHolder(this);
    }
  }
  pendingHandles_.clear();
  pendingHandles_.shrink_to_fit();
}

void ObjectRep::write(db_ObjectStream& stream) {
  stream.writeRef(object_);
  stream.writeInt(count_);
}

const char* ObjectRep::className() const {
  return "class ObjectRep";
}

void ObjectRep::releaseShare() {
  if (--count_ > 0) return;
  delete object_;
  delete this;
}
