/*
 * Makes one registerCreator call per value class, the same four whose read and write
 * ValuePersistence.cpp defines.
 */
#include "themath/ThemathCreators.h"

#include "objdb/CreatorRegistry.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

void registerThemathCreators() {
  registerCreator<Vector>();
  registerCreator<Vector2d>();
  registerCreator<Point3d>();
  registerCreator<Point2d>();
}
