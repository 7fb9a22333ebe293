#include "themath/ThemathCreators.h"

#include "objdb/CreatorRegistry.h"
#include "objdb/db_Creator.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

void registerThemathCreators() {
  // Creators live as long as the process.
  static auto* const vector = new db_Creator<Vector>();
  static auto* const vector2d = new db_Creator<Vector2d>();
  static auto* const point3d = new db_Creator<Point3d>();
  static auto* const point2d = new db_Creator<Point2d>();
  CreatorRegistry::add("class Vector", vector);
  CreatorRegistry::add("class Vector2d", vector2d);
  CreatorRegistry::add("class Point3d", point3d);
  CreatorRegistry::add("class Point2d", point2d);
}
