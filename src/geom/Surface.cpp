#include "geom/Surface.h"

void Surface::read(db_ObjectStream& /*stream*/) {}

void Surface::write(db_ObjectStream& /*stream*/) {}

const char* Surface::className() const {
  return "class Surface";
}

void Surface::afterRead(int /*argument*/) {}
