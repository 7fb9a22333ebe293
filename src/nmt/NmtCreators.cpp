/*
 * Registers with the object database a creator for the model classes and for the records a model
 * is built from, one registerCreator call per class.
 */
#include "nmt/NmtCreators.h"

#include "nmt/Model.h"
#include "nmt/Topology.h"
#include "objdb/CreatorRegistry.h"

namespace nmt {

void registerPersistentClasses() {
  registerCreator<TopModel>();
  registerCreator<TopRegion>();
  registerCreator<Shell>();
  registerCreator<FaceUse>();
  registerCreator<Loop>();
  registerCreator<EdgeUse>();
  registerCreator<VertexUse>();
  registerCreator<Disk>();
  registerCreator<Link>();
  registerCreator<TopVertex>();
  registerCreator<TopEdge>();
  registerCreator<TopFace>();
  registerCreator<TopGroup>();
  registerCreator<Model>();
}

}  // namespace nmt
