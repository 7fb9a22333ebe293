#include "geom/GeomCreators.h"

#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/ObjectRep.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/db_Creator.h"

namespace {

// One creator per class, made on first use and never destroyed.
template <class T>
db_CreatorBase* creatorOf() {
  static auto* const creator = new db_Creator<T>();
  return creator;
}

template <class T>
void registerClass() {
  T prototype;
  CreatorRegistry::add(util_String(prototype.className()), creatorOf<T>());
}

}  // namespace

void registerGeomCreators() {
  registerClass<Line2d>();
  registerClass<Line>();
  registerClass<PlanarSurface>();
  // Old files name the planar surface by its former class.
  CreatorRegistry::add(util_String("class TriSurface"), creatorOf<PlanarSurface>());
  registerClass<LinearCurve2d>();
  registerClass<LinearCurve3d>();
  registerClass<SegmentedCurve2d>();
  registerClass<SegmentedCurve3d>();
  registerClass<ObjectRep>();
}
