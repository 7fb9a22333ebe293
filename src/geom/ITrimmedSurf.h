#pragma once

// The trim of a surface: the parameter-plane region of one face, bounded by
// loops of 2D curves. Surface operations see a face's boundary only through
// this interface.

#include <functional>

#include "geom/IGeomSearchable.h"
#include "themath/BoundingBox3.h"

class Curve2d;

class ITrimmedSurf : public themath::IGeomSearchable<Curve2d*, double> {
 public:
  using CurveCallback = themath::IGeomSearchable<Curve2d*, double>::Callback;

  // Calls back with each curve of the first loop in loop order, then once
  // with a null curve, then the same for each further loop; the containment
  // passed is always Inside.
  virtual void forEachLoopCurve(const CurveCallback& callback) = 0;
  // Grows box by the parameter-plane bounds of all trim curves and returns it.
  virtual themath::BoundingBox3<double>& paramBounds(themath::BoundingBox3<double>& box) = 0;
};
