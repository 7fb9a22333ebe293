#pragma once

// The surface generator of contour layers in the running library: it keeps
// the points and constraint edges it is given, hands the new ones in batches
// to a Java mesher object of class quenvale.delaunay.Mesh (the application's
// constrained Delaunay mesher), and fetches the nodes and triangles back.
//
// Every call takes the JNIEnv of the calling thread, attaching a thread the
// VM does not know for the length of the call, so a layer made on one thread
// may be evaluated on another. Without the mesher class (or when a mesher
// method fails) triangulate answers 0 and the output stays empty; the load of
// the library never depends on it. The Java mesher appends what it is given,
// so node indices follow one numbering over the generator's life; a Java
// mesher that failed is dropped and the next triangulation gives a new one
// everything again.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "values/SurfaceGenerator.h"

class DelaunayMesherJNI final : public SurfaceGenerator {
 public:
  struct Point {
    double x;
    double y;
  };

  explicit DelaunayMesherJNI(JavaVM* vm);
  ~DelaunayMesherJNI() override;
  DelaunayMesherJNI(const DelaunayMesherJNI&) = delete;
  DelaunayMesherJNI& operator=(const DelaunayMesherJNI&) = delete;

  int addPoint(double x, double y) override;
  int addEdge(int a, int b) override;
  int triangulate() override;
  std::unique_ptr<NodeIter2D> newNodeIter() override;
  std::unique_ptr<ElemIter2D> newElemIter() override;

  // Fetches the output when the input changed since the last fetch; false
  // when it could not be fetched.
  bool ensureOutput();
  const std::vector<Point>& outputPoints() const { return outputPoints_; }
  const std::vector<int32_t>& outputTriangles() const { return outputTriangles_; }

 private:
  void dropJavaMesher(JNIEnv* env);
  bool fetch(JNIEnv* env);

  JavaVM* vm_;
  bool inputChanged_ = false;
  std::vector<Point> points_;   // every point added, in order
  std::vector<int32_t> edges_;  // every edge added, two node indices each
  size_t sentPoints_ = 0;       // how many of them the Java mesher holds
  size_t sentEdges_ = 0;        // (edge indices, two per edge)
  std::vector<Point> outputPoints_;
  std::vector<int32_t> outputTriangles_;
  jobject mesher_ = nullptr;  // global reference
};

// Looks the Java mesher classes up on the loading thread (their loader is the
// one that loads the library; a missing class leaves no exception behind) and
// installs the factory that gives every new contour layer a DelaunayMesherJNI.
void installDelaunayMesher(JavaVM* vm);
