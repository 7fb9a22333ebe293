#include "geom/ObjectRep.h"

#include "objdb/db_ObjectStream.h"

void ObjectRep::read(db_ObjectStream& stream) {
  stream.readRef(object_);
  stream.readInt(count_);
  bodyRead_ = true;
  if (count_ < readShares_) count_ = readShares_;
}

void ObjectRep::write(db_ObjectStream& stream) {
  stream.writeRef(object_);
  stream.writeInt(count_);
}

const char* ObjectRep::className() const {
  return "class ObjectRep";
}

void ObjectRep::addReadShare() {
  ++readShares_;
  if (bodyRead_ && count_ < readShares_) count_ = readShares_;
}
