/*
 * Streams the value classes as bare doubles, x first, adding no count or version here. Each read
 * takes the components in the order its write puts them, so change both together.
 */
#include "objdb/db_ObjectStream.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

void Vector::read(db_ObjectStream& stream) {
  stream.readDouble(x);
  stream.readDouble(y);
  stream.readDouble(z);
}

void Vector::write(db_ObjectStream& stream) {
  stream.writeDouble(x);
  stream.writeDouble(y);
  stream.writeDouble(z);
}

void Vector2d::read(db_ObjectStream& stream) {
  stream.readDouble(x);
  stream.readDouble(y);
}

void Vector2d::write(db_ObjectStream& stream) {
  stream.writeDouble(x);
  stream.writeDouble(y);
}

void Point2d::read(db_ObjectStream& stream) {
  stream.readDouble(x);
  stream.readDouble(y);
}

void Point2d::write(db_ObjectStream& stream) {
  stream.writeDouble(x);
  stream.writeDouble(y);
}

void Point3d::read(db_ObjectStream& stream) {
  stream.readDouble(x);
  stream.readDouble(y);
  stream.readDouble(z);
}

// Nothing written here tells a point from a vector: Vector::write puts out the same three doubles.
void Point3d::write(db_ObjectStream& stream) {
  stream.writeDouble(x);
  stream.writeDouble(y);
  stream.writeDouble(z);
}
