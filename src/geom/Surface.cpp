/*
 * Gives surfaces default behaviour: nothing is streamed, and each try query calls its plain
 * virtual counterpart and reports success, so overriding the plain form is enough.
 */
#include "geom/Surface.h"

void Surface::read(db_ObjectStream& /*stream*/) {}

void Surface::write(db_ObjectStream& /*stream*/) {}

const char* Surface::className() const {
  return "class Surface";
}

void Surface::afterRead(int /*argument*/) {}

bool Surface::tryEvaluate(const Point2d& uv, Point3d& p) const {
  p = evaluate(uv);
  return true;
}

bool Surface::tryNormal(const Point2d& uv, Vector& n) const {
  n = normal(uv);
  return true;
}

bool Surface::tryMapDirection(const Point2d& uv, const Vector2d& d, Vector& out) const {
  out = mapDirection(uv, d);
  return true;
}
