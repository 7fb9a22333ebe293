#include "geom/TrimmedCurve.h"

#include "core/util/Runtime.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_ObjectStream.h"

namespace geom {
namespace {

template <class C, class Record>
void readLegacy(db_ObjectStream& stream, std::unique_ptr<Record>& legacy, db_Persistent* self) {
  legacy = std::make_unique<Record>();
  stream.readBody(&legacy->basis);
  stream.readDouble(legacy->t0);
  stream.readDouble(legacy->t1);
  stream.addAfterRead(self, 0);
}

// The end points from the basis; a record without a usable basis (a damaged
// file) leaves them at the origin. Only a damaged file trims a trimmed curve
// (this very curve, or one whose own afterRead is still to run), so such a
// basis is not evaluated either. Letting go of the basis never frees anything
// while the file is being read: the stream holds every rep it made until the
// read ends.
template <class Self, class Record, class P>
void resolveLegacy(std::unique_ptr<Record>& legacy, P& start, P& end) {
  if (!legacy) return;
  const auto* basis = legacy->basis.get();
  if (basis != nullptr && dynamic_cast<const Self*>(basis) == nullptr) {
    start = basis->evaluate(legacy->t0);
    end = basis->evaluate(legacy->t1);
  }
  legacy.reset();
}

}  // namespace

TrimmedCurve2d::TrimmedCurve2d() = default;
TrimmedCurve2d::~TrimmedCurve2d() = default;

void TrimmedCurve2d::read(db_ObjectStream& stream) {
  readLegacy<Curve2d>(stream, legacy_, this);
}

void TrimmedCurve2d::afterRead(int /*argument*/) {
  resolveLegacy<TrimmedCurve2d>(legacy_, start_, end_);
}

void TrimmedCurve2d::abandonRead() {
  legacy_.reset();
}

TrimmedCurve3d::TrimmedCurve3d() = default;
TrimmedCurve3d::~TrimmedCurve3d() = default;

void TrimmedCurve3d::read(db_ObjectStream& stream) {
  readLegacy<Curve3d>(stream, legacy_, this);
}

void TrimmedCurve3d::afterRead(int /*argument*/) {
  resolveLegacy<TrimmedCurve3d>(legacy_, start_, end_);
}

void TrimmedCurve3d::abandonRead() {
  legacy_.reset();
}

}  // namespace geom

void registerTrimmedCurveCreators() {
  static constinit runtime::Service<geom::LegacyCreator<geom::TrimmedCurve2d>> creator2d(
      runtime::Stage::Objects);
  static constinit runtime::Service<geom::LegacyCreator<geom::TrimmedCurve3d>> creator3d(
      runtime::Stage::Objects);
  CreatorRegistry::add(util_String("class TrimmedCurve2d"), &creator2d.get());
  CreatorRegistry::add(util_String("class TrimmedCurve3d"), &creator3d.get());
}
