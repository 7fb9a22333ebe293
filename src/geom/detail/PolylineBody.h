#pragma once

// The shared start of a polyline body: int version (written 1), int n, then
// n points in place.

#include <cstdint>
#include <vector>

#include "objdb/db_ObjectStream.h"
#include "themath/RefArray.h"

template <class P>
void writePolylinePoints(db_ObjectStream& stream, const RefArray<P>& points) {
  stream.writeInt(1);
  stream.writeInt(static_cast<std::int32_t>(points.size()));
  for (P& p : points) stream.writeBody(&p);
}

// The version is not looked at. A count below 2 makes no polyline and fails
// the read, as does a count that the data left cannot hold (each point is at
// least one byte per coordinate in either file form).
template <class P>
std::vector<P> readPolylinePoints(db_ObjectStream& stream, std::size_t coordinates) {
  std::int32_t version = 0;
  stream.readInt(version);
  std::int32_t n = 0;
  stream.readInt(n);
  if (n < 2) stream.damaged("a stored polyline has fewer than two points");
  stream.checkCount(n, coordinates);
  std::vector<P> points(static_cast<std::size_t>(n));
  for (P& p : points) stream.readBody(&p);
  return points;
}
