#pragma once

// The small 2D mesh-generator interface that contour layers triangulate their
// points with. The layers program against it alone; the generator that drives
// the Java application's Delaunay mesher lives in the JNI layer, which installs
// its factory when the library loads. Without an installed factory a layer has
// no generator and is undefined everywhere.

#include <memory>

// The output nodes of a triangulation.
class NodeIter2D {
 public:
  virtual ~NodeIter2D() = default;
  // Advances, then answers hasMore().
  virtual bool next() = 0;
  virtual void reset() = 0;
  virtual int count() const = 0;
  virtual bool hasMore() const = 0;
  virtual int index() const = 0;
  virtual double x() const = 0;
  virtual double y() const = 0;
};

// The output triangles of a triangulation; corners are numbered 1 to 3.
class ElemIter2D {
 public:
  virtual ~ElemIter2D() = default;
  virtual bool next() = 0;
  virtual void reset() = 0;
  virtual bool hasMore() const = 0;
  virtual int index() const = 0;
  virtual int count() const = 0;
  virtual int nodesPerElement() const { return 3; }
  // The output node index of corner k of the current triangle; -1 for a k
  // other than 1, 2 or 3.
  virtual int node(int k) const = 0;
  virtual double nodeX(int k) const = 0;
  virtual double nodeY(int k) const = 0;
  // Makes triangle i current and answers 1 when 0 <= i < count(); else
  // answers 0 and keeps the position.
  virtual int set(int i) = 0;
};

// Points and constraint edges go in; nodes and triangles come out. Node
// indices follow one numbering over the generator's whole life: the n-th point
// ever added has index n - 1, whatever triangulations came between, so edges
// added after a triangulation still join the nodes they name. The output keeps
// every input point first, in input order; a generator may append points of
// its own after them (points that split constraint edges).
class SurfaceGenerator {
 public:
  virtual ~SurfaceGenerator() = default;
  // The index of the new node.
  virtual int addPoint(double x, double y) = 0;
  virtual int addNode(double x, double y) { return addPoint(x, y); }
  // A constraint edge between two nodes already added; answers 1.
  virtual int addEdge(int a, int b) = 0;
  // Triangulates everything added so far: 1 done, 0 failed (then the
  // iterators yield nothing).
  virtual int triangulate() = 0;
  virtual std::unique_ptr<NodeIter2D> newNodeIter() = 0;
  virtual std::unique_ptr<ElemIter2D> newElemIter() = 0;
};

// Makes the generator of each new contour layer.
using SurfaceGeneratorFactory = std::unique_ptr<SurfaceGenerator> (*)();

// Installs the process-wide factory (null removes it). Set once, when the
// library loads, before any layer is made.
void setSurfaceGeneratorFactory(SurfaceGeneratorFactory factory);
// A new generator from the installed factory; null when none is installed.
std::unique_ptr<SurfaceGenerator> makeSurfaceGenerator();
