/*
 * Guards the reading of topology records: each helper checks a value against a bound or a kind
 * before the caller can act on it. Failures meet in the damaged overload that takes a path, which
 * throws the db_FileError, so no helper returns after finding bad data.
 */
#include "nmt/RecordReading.h"

#include <cstring>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/ObjectRep.h"
#include "geom/Surface.h"
#include "nmt/KindCounter.h"
#include "nmt/Topology.h"
#include "objdb/db_FileError.h"

namespace nmt {

void damaged(const db_ObjectStream& stream, const std::string& what) {
  damaged(stream.path(), what);
}

void damaged(const std::string& path, const std::string& what) {
  throw db_FileError("\"" + path + "\": " + what);
}

int32_t readCount(db_ObjectStream& stream, const char* what, size_t minBytesEach) {
  int32_t count = 0;
  stream.readInt(count);
  if (count <= 0) return 0;
  if (minBytesEach == 0) minBytesEach = 1;
  // Dividing the bytes left avoids a product that could overflow: with 15 bytes left and 2 per
  // item, 7 items fit and a count of 10 fails.
  if (static_cast<uint64_t>(count) > stream.bytesLeft() / minBytesEach)
    damaged(stream, "the count of " + std::string(what) + " (" + std::to_string(count) +
                        ") exceeds what the rest of the file can hold");
  return count;
}

int32_t readId(db_ObjectStream& stream, KindCounter& counter, int32_t id) {
  if (id >= kLargestStoredId)
    damaged(stream, "a topology record has the identifier " + std::to_string(id) +
                        ", beyond the largest accepted");
  // Raised only after the check, so a refused identifier leaves the counter as it was.
  counter.raiseTo(id);
  return id;
}

void readDiscardedRef(db_ObjectStream& stream, bool owned) {
  if (!owned) {
    stream.readIgnoredRef();
    return;
  }
  // The stream deletes an owned object when it closes; a record or a shared
  // geometry object that the model keeps must never be handed to it.
  db_Persistent* dropped = stream.readOwnedRef();
  // A null reference passes, as it matches none of these tests.
  if (isTopologyRecord(dropped) || dynamic_cast<ObjectRep*>(dropped) ||
      dynamic_cast<Curve3d*>(dropped) || dynamic_cast<Curve2d*>(dropped) ||
      dynamic_cast<Surface*>(dropped))
    damaged(stream, std::string("a ") + dropped->className() +
                        " record stands where a discarded reference is expected");
}

void finishRecord(db_ObjectStream& stream, const db_Persistent& record, const char* name) {
  // Call this after the record's last field is read, since it sees only failures that came before.
  if (stream.failed()) damaged(stream, std::string("a ") + name + " record ends early");
  // The cast also matches classes derived from TopModel, so they too may stand at top level.
  if (dynamic_cast<const TopModel*>(&record) == nullptr) stream.refuseAtTopLevel(&record);
}

bool isTopologyRecord(const db_Persistent* object) {
  // Names are compared whole, so a new kind of record is recognised only once its exact class name
  // is added here.
  static const char* const kKeys[] = {
      "class TopModel", "class TopRegion", "class Shell",   "class FaceUse", "class Loop",
      "class EdgeUse",  "class VertexUse", "class Disk",    "class Link",    "class TopVertex",
      "class TopEdge",  "class TopFace",   "class TopGroup"};
  if (object == nullptr) return false;
  const char* name = object->className();
  for (const char* key : kKeys) {
    if (std::strcmp(name, key) == 0) return true;
  }
  return false;
}

}  // namespace nmt
