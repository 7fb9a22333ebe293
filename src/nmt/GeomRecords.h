#pragma once

// The geometric base parts of the topology entities and the user identifier
// list. None of them is stored by itself: each derived entity writes its base
// part first in its own record.

#include <cstdint>
#include <list>
#include <memory>
#include <utility>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/Surface.h"
#include "geom/db_SmartPtr.h"
#include "objdb/db_Persistent.h"
#include "themath/BoundingBox3.h"
#include "themath/Point3d.h"
#include "themath/RefArray.h"

namespace nmt {

class TopFace;

// An entity's list of user identifiers, kept out of line: most entities
// have none, so an empty list is one null pointer in the entity in place of
// a whole array handle. Reads as the array it holds (an empty one when
// none); copies share the array's block as RefArray copies do.
class IdList {
 public:
  IdList() = default;
  IdList(const IdList& other) { *this = other; }
  IdList& operator=(const IdList& other) {
    if (this != &other) *this = other.array();
    return *this;
  }
  IdList& operator=(const RefArray<int>& array) {
    if (array.empty()) {
      array_.reset();
    } else if (array_ == nullptr) {
      array_ = std::make_unique<RefArray<int>>(array);
    } else {
      *array_ = array;
    }
    return *this;
  }
  IdList& operator=(RefArray<int>&& array) {
    if (array.empty()) {
      array_.reset();
    } else if (array_ == nullptr) {
      array_ = std::make_unique<RefArray<int>>(std::move(array));
    } else {
      *array_ = std::move(array);
    }
    return *this;
  }

  const RefArray<int>& array() const { return array_ != nullptr ? *array_ : none(); }
  operator const RefArray<int>&() const { return array(); }
  std::uint64_t size() const { return array_ != nullptr ? array_->size() : 0; }
  bool empty() const { return size() == 0; }
  int operator[](std::uint64_t i) const { return (*array_)[i]; }
  const int* begin() const { return array_ != nullptr ? array_->begin() : nullptr; }
  const int* end() const { return array_ != nullptr ? array_->end() : nullptr; }

 private:
  static const RefArray<int>& none() {
    static const RefArray<int> empty;
    return empty;
  }

  std::unique_ptr<RefArray<int>> array_;
};

// The identifiers the application assigns to an entity.
class TopObj {
 public:
  IdList ids;

  void setIds(const RefArray<int>& array) { ids = array; }
  // Appends each identifier of array that the list lacks, in order.
  void addIds(const RefArray<int>& array);
  // a followed by the identifiers of b that a lacks; a itself (shared) when
  // it lacks none.
  static RefArray<int> unionIds(const RefArray<int>& a, const RefArray<int>& b);

  // The stored form: the count, the ids, then a null reference.
  void readIds(db_ObjectStream& stream);
  void writeIds(db_ObjectStream& stream) const;
};

class Vertex : public db_Persistent {
 public:
  Point3d position;

  void setPosition(const Point3d& point) { position = point; }
  void expandBox(themath::BoundingBox3<double>& box) const;

  // The stored form: the position's body, then a reference (null when written).
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Vertex"; }
};

// An edge's curve in the parameter space of a surface, for side 0, 1 or both (2).
struct PCurve {
  db_SmartPtr<Surface> surface;
  int32_t side = 0;
  db_SmartPtr<Curve2d> curve2d;
};

class Edge : public db_Persistent {
 public:
  db_SmartPtr<Curve3d> curve;
  std::list<PCurve> pcurves;

  db_SmartPtr<Curve3d> getCurve3d() const { return curve; }
  // The first entry on the face's surface object whose side matches (either
  // side 2, or equal); pcurves.end() when none does.
  std::list<PCurve>::iterator findPCurve(const TopFace* face, int side);
  db_SmartPtr<Curve2d> getCurve2d(const TopFace* face, int side);
  // An empty curve removes the matching entry; another curve replaces its
  // handle or, without a match, is appended.
  void setCurve2d(const TopFace* face, int side, const db_SmartPtr<Curve2d>& curve2d);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Edge"; }
};

class Face : public db_Persistent {
 public:
  db_SmartPtr<Surface> surface;

  db_SmartPtr<Surface> getSurface() const { return surface; }
  void setSurface(const db_SmartPtr<Surface>& handle);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Face"; }
};

}  // namespace nmt
