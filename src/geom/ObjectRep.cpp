#include "geom/ObjectRep.h"

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "objdb/db_ObjectStream.h"

#include <string>

void ObjectRep::read(db_ObjectStream& stream) {
  stream.readOwningRef(object_);
  // Only geometry is shared through reps. Anything else (a topology record
  // holding a handle on this very rep, say) could keep itself and the rep
  // alive in a loop; the rep still deletes it with itself.
  if (object_ != nullptr && dynamic_cast<Curve2d*>(object_) == nullptr &&
      dynamic_cast<Curve3d*>(object_) == nullptr && dynamic_cast<Surface*>(object_) == nullptr)
    stream.damaged(std::string("a geometry rep holds a ") + object_->className() +
                   ", which is no curve or surface");
  std::int32_t stored = 0;
  stream.readInt(stored);
  bodyRead_ = true;
  if (object_ == nullptr) {
    // A stored null handle: the handles share the process-wide null rep
    // instead of this one, which nothing holds any more.
    for (auto [handle, nullRep] : pendingHandles_) {
      *handle = nullRep;
      stream.forgetHolder(this);
    }
  }
  pendingHandles_.clear();
  pendingHandles_.shrink_to_fit();
}

void ObjectRep::write(db_ObjectStream& stream) {
  stream.writeRef(object_);
  stream.writeInt(object_ == nullptr ? kStoredNullCount : count_);
}

const char* ObjectRep::className() const {
  return "class ObjectRep";
}

void ObjectRep::releaseShare() {
  if (--count_ > 0) return;
  delete object_;
  delete this;
}
