/*
 * Pairs the persistent geometry classes with creators in the registry, one registerCreator call
 * per stored name. PlanarSurface has two calls, the second passing its name explicitly, so that
 * both names lead to the same class.
 */
#include "geom/GeomCreators.h"

#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/ObjectRep.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "objdb/CreatorRegistry.h"

void registerGeomCreators() {
  registerCreator<Line2d>();
  registerCreator<Line>();
  registerCreator<PlanarSurface>();
  // Old files name the planar surface by its former class.
  registerCreator<PlanarSurface>("class TriSurface");
  registerCreator<LinearCurve2d>();
  registerCreator<LinearCurve3d>();
  registerCreator<SegmentedCurve2d>();
  registerCreator<SegmentedCurve3d>();
  registerCreator<TriangulatedSurface>();
  registerCreator<ObjectRep>();
}
