#pragma once

// Counted handle through which topology records share a curve or surface.
// Copies share one ObjectRep; the object goes with the last share. A handle
// made without an object shares the process-wide null rep of its type, which
// every model on every thread holds: it is never counted and never freed.
// The counts of other reps are plain integers: the handles of one rep belong
// to one model, and a model stays on one thread at a time.
// Instantiated for Curve2d, Curve3d and Surface.

#include <vector>

#include "geom/ObjectRep.h"
#include "objdb/db_Persistent.h"

class Curve2d;
class Curve3d;

template <class T>
class db_SmartPtr : public db_Persistent {
 public:
  // A handle on the null rep.
  db_SmartPtr();
  // A new rep for a non-null object; the handles own the object unless owns
  // is false, in which case the object outlives every handle. A null object
  // gives a handle on the null rep.
  explicit db_SmartPtr(T* object, bool owns = true);
  db_SmartPtr(const db_SmartPtr& other);
  db_SmartPtr& operator=(const db_SmartPtr& other);
  ~db_SmartPtr() override;

  // Body: a deferred reference to the rep. Reading lets go of the rep held
  // and takes the one read with the count stored in its own record.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  // The held object; null for a null handle.
  T* get() const;
  T* operator->() const { return get(); }
  bool isNull() const { return get() == nullptr; }
  ObjectRep* rep() const { return rep_; }

  // Lets go of the share (deleting the object with its last share) and holds
  // the null rep from then on.
  void release();

  // The process-wide rep with no object, made on first use and never freed;
  // handles on it leave its count alone.
  static ObjectRep* nullRep();

 private:
  void drop();
  void take(ObjectRep* rep);

  ObjectRep* rep_;
};

// Owning handles for raw curves (null pointers give null handles), appended
// to handles in the same order.
void makeCurveHandles(const std::vector<Curve2d*>& curves,
                      std::vector<db_SmartPtr<Curve2d>>& handles);
void makeCurveHandles(const std::vector<Curve3d*>& curves,
                      std::vector<db_SmartPtr<Curve3d>>& handles);
