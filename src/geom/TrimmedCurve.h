#pragma once

// Trimmed curves of old files: a basis curve with a parameter range. They are
// only read: once the file has been read, each becomes the plain segment
// between the basis points at its two parameters, answers the segment's
// class name and is saved as a segment.

#include <memory>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/db_SmartPtr.h"
#include "objdb/db_Creator.h"

namespace geom {

template <class C>
struct TrimmedCurveRecord {
  db_SmartPtr<C> basis;
  double t0 = 0.0;
  double t1 = 0.0;
};

class TrimmedCurve2d : public LinearCurve2d {
 public:
  TrimmedCurve2d();
  ~TrimmedCurve2d() override;

  // Reads the basis handle and the range and asks for afterRead once the
  // whole file has been read.
  void read(db_ObjectStream& stream) override;
  // Evaluates the basis at both parameters and lets go of it.
  void afterRead(int argument) override;
  // Lets go of the basis of a read that failed.
  void abandonRead() override;

 private:
  std::unique_ptr<TrimmedCurveRecord<Curve2d>> legacy_;
};

class TrimmedCurve3d : public LinearCurve3d {
 public:
  TrimmedCurve3d();
  ~TrimmedCurve3d() override;

  void read(db_ObjectStream& stream) override;
  void afterRead(int argument) override;
  void abandonRead() override;

 private:
  std::unique_ptr<TrimmedCurveRecord<Curve3d>> legacy_;
};

// Creator of the legacy classes: every member zero, no legacy record.
template <class T>
class LegacyCreator : public db_CreatorBase {
 public:
  db_Persistent* create() override { return new T(); }
};

}  // namespace geom

// Registers "class TrimmedCurve2d" and "class TrimmedCurve3d" with the
// creator registry; the creators are made on the first call and kept for the
// life of the process.
void registerTrimmedCurveCreators();
