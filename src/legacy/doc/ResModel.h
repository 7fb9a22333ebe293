#pragma once

// The reservoir model: the topology model facade with the document's
// global parameter set (kept in the facade's second stored reference) and
// each region's material set (the parameters of its nmt_Region part). It
// adds picking, the parameter set at a point, removing a face with what it
// leaves free, and a point tolerance of its own, fitted to its size.
//
// The point tolerance: the geometry reads one process-wide tolerance, so
// each operation of this model installs the model's own tolerance for its
// duration and restores the one in force before it. The tolerance is 1e-10
// times the diagonal of the model's box (adaptPointTolerance, run after
// reading), or the process's tolerance while the model has no extent.
//
// Stored as "class ResModel": the facade's record, then six doubles (0.0,
// read and dropped). The global parameter set and the region sets are not
// deleted with the model: the document's removeLegacyCxxData deletes them.

#include "nmt/Model.h"
#include "nmt/TopId.h"

class AttributeSet;

class ResModel : public nmt::Model {
 public:
  static constexpr const char* kClassKey = "class ResModel";

  ResModel() = default;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return kClassKey; }
  // Rebuilds the indexes, finds the outer region again when the file did not
  // store it, and fits the point tolerance to the model.
  void afterRead(int argument) override;

  // The global parameter set; null while none was read or set.
  AttributeSet* getAttributes() const;
  void setAttributes(AttributeSet* set);

  // The parameter set of the one region holding the point; null when the
  // point lies in no region or on a face between regions.
  AttributeSet* regionAttributesAt(double x, double y, double z) const;
  // Kills the face (region names the region dissolved when it separated
  // two), then, as asked, the face's boundary edges that bound no face any
  // more and its vertices that touch no face.
  void removeFace(const nmt::FaceId& face, const nmt::RegionId& region, bool removeEdges,
                  bool removeVertices);
  // Whether no face touches the vertex.
  static bool isVertexFree(const nmt::TopVertex& vertex);

  // Fits the model's point tolerance to its box and answers it; with an
  // empty box the tolerance stays as it was.
  double adaptPointTolerance();
  // The model's point tolerance; 0 while it has none of its own.
  double pointTolerance() const { return pointTolerance_; }

 private:
  // Installs the model's tolerance while it lives.
  class ToleranceScope;

  double pointTolerance_ = 0.0;
};

// Registers the creator of "class ResModel" (harmless when repeated).
void registerResModelCreator();
