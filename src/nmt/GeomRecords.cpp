/*
 * Implements the stored form of the geometric base parts and the edits of identifier lists and
 * parameter-space curves. Each write puts its fields in a fixed order and closes with a null
 * reference; the matching read takes them in the same order and consumes that reference, so both
 * sides must change together. Curve lookups and edits on an edge share one search, keyed by the
 * face's surface object and a side.
 */
#include "nmt/GeomRecords.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "nmt/RecordReading.h"
#include "nmt/Topology.h"
#include "objdb/db_ObjectStream.h"

namespace nmt {

namespace {

bool holds(const RefArray<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void TopObj::addIds(const RefArray<int>& array) {
  RefArray<int> grown = ids.array();
  // Searching grown, not ids, also drops repeats within array: ids {1, 2} with array {2, 3, 3}
  // gives {1, 2, 3}.
  for (int value : array) {
    if (holds(grown, value)) continue;
    grown.resize(grown.size() + 1);
    grown[grown.size() - 1] = value;
  }
  ids = std::move(grown);
}

RefArray<int> TopObj::unionIds(const RefArray<int>& a, const RefArray<int>& b) {
  std::vector<int> extra;
  for (int value : b) {
    // The second test keeps a value repeated in b from being added twice; repeats already in a
    // stay.
    if (!holds(a, value) && std::find(extra.begin(), extra.end(), value) == extra.end())
      extra.push_back(value);
  }
  if (extra.empty()) return a;
  RefArray<int> result(a.size() + extra.size());
  std::copy(a.begin(), a.end(), result.begin());
  std::copy(extra.begin(), extra.end(), result.begin() + a.size());
  return result;
}

void TopObj::readIds(db_ObjectStream& stream) {
  const int32_t count = readCount(stream, "user identifiers");
  RefArray<int> read(static_cast<uint64_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    stream.readInt(value);
    read[static_cast<uint64_t>(i)] = value;
  }
  // Assigned only after the whole list is read, so an exception midway leaves the old identifiers
  // in place.
  ids = std::move(read);
  readDiscardedRef(stream, false);
}

void TopObj::writeIds(db_ObjectStream& stream) const {
  stream.writeInt(static_cast<int32_t>(ids.size()));
  for (int value : ids) stream.writeInt(value);
  stream.writeRef(nullptr);
}

void Vertex::expandBox(themath::BoundingBox3<double>& box) const {
  // Six independent tests, so one point can set both the minimum and maximum of an inverted box. A
  // NaN coordinate fails both its tests and changes nothing.
  if (position.x > box.maxX) box.maxX = position.x;
  if (position.y > box.maxY) box.maxY = position.y;
  if (position.z > box.maxZ) box.maxZ = position.z;
  if (position.x < box.minX) box.minX = position.x;
  if (position.y < box.minY) box.minY = position.y;
  if (position.z < box.minZ) box.minZ = position.z;
}

void Vertex::read(db_ObjectStream& stream) {
  stream.readBody(&position);
  readDiscardedRef(stream, true);
}

void Vertex::write(db_ObjectStream& stream) {
  stream.writeBody(&position);
  stream.writeRef(nullptr);
}

std::list<PCurve>::iterator Edge::findPCurve(const TopFace* face, int side) {
  const Surface* surface = face->surface.get();
  for (auto it = pcurves.begin(); it != pcurves.end(); ++it) {
    if (it->surface.get() != surface) continue;
    // List order decides between several matches: with entries for side 0 then side 1, asking for
    // side 2 finds the side 0 entry.
    if (it->side == 2 || side == 2 || it->side == side) return it;
  }
  return pcurves.end();
}

db_SmartPtr<Curve2d> Edge::getCurve2d(const TopFace* face, int side) {
  auto it = findPCurve(face, side);
  return it == pcurves.end() ? db_SmartPtr<Curve2d>() : it->curve2d;
}

void Edge::setCurve2d(const TopFace* face, int side, const db_SmartPtr<Curve2d>& curve2d) {
  auto it = findPCurve(face, side);
  if (it != pcurves.end()) {
    if (curve2d.isNull()) {
      pcurves.erase(it);
    } else if (it->curve2d.get() != curve2d.get()) {
      // The entry keeps its own side, so setting side 0 on an entry stored for side 2 changes the
      // curve for both sides.
      it->curve2d = curve2d;
    }
    return;
  }
  if (curve2d.isNull()) return;
  if (pcurves.size() >= pcurves.max_size()) throw std::length_error("list too long");
  pcurves.push_back(PCurve{face->surface, side, curve2d});
}

void Edge::read(db_ObjectStream& stream) {
  stream.readBody(&curve);
  // Each entry holds at least two handle references and the side.
  const int32_t count = readCount(stream, "parameter-space curves", 3 * kMinStoredInt);
  // Entries are appended to those already in pcurves, so the result equals the stored list only
  // when it starts empty.
  for (int32_t i = 0; i < count; ++i) {
    PCurve entry;
    stream.readBody(&entry.surface);
    stream.readInt(entry.side);
    stream.readBody(&entry.curve2d);
    pcurves.push_back(std::move(entry));
  }
  readDiscardedRef(stream, true);
}

void Edge::write(db_ObjectStream& stream) {
  stream.writeBody(&curve);
  stream.writeInt(static_cast<int32_t>(pcurves.size()));
  for (PCurve& entry : pcurves) {
    stream.writeBody(&entry.surface);
    stream.writeInt(entry.side);
    stream.writeBody(&entry.curve2d);
  }
  stream.writeRef(nullptr);
}

void Face::setSurface(const db_SmartPtr<Surface>& handle) {
  // Compares the handles' rep, not the geometry. Edge entries are matched by surface object and
  // are not updated here.
  if (handle.rep() == surface.rep()) return;
  surface = handle;
}

void Face::read(db_ObjectStream& stream) {
  stream.readBody(&surface);
  readDiscardedRef(stream, true);
}

void Face::write(db_ObjectStream& stream) {
  stream.writeBody(&surface);
  stream.writeRef(nullptr);
}

}  // namespace nmt
