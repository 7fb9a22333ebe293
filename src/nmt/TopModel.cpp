#include "nmt/RecordReading.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "nmt/TopologyAudit.h"
#include "nmt/detail/WalkScratch.h"
#include "objdb/db_ObjectStream.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace nmt {

namespace {

template <class T>
void readList(db_ObjectStream& stream, TopModel& model, void (TopModel::*add)(T*),
              const char* what) {
  for (int32_t n = readCount(stream, what); n > 0; --n)
    (model.*add)(readListMember<T>(stream, what));
}

// Runs the structural check of a model read from a file once all bodies of
// the file are read; the stream frees it when it closes.
class ModelReadCheck : public db_Persistent {
 public:
  ModelReadCheck(const TopModel* model, std::string path) : model_(model), path_(std::move(path)) {}
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream&) override {}
  const char* className() const override { return "class ModelReadCheck"; }
  void afterRead(int) override {
    const std::string fault = findTopologyFault(*model_);
    if (!fault.empty()) damaged(path_, "the topology model is broken: " + fault);
  }

 private:
  const TopModel* model_;
  std::string path_;
};

}  // namespace

TopModel::TopModel() : id(counter.next()) {}

void TopModel::addListener(TopModelListener* listener) {
  if (listeners.contains(listener)) return;
  if (listeners.count() == std::numeric_limits<int64_t>::max())
    throw std::length_error("list too long");
  listeners.append(listener);
}

void TopModel::addRegion(TopRegion* region) {
  regions.append(region);
  tell(&TopModelListener::regionAdded, region);
}
void TopModel::addFace(TopFace* face) {
  faces.append(face);
  tell(&TopModelListener::faceAdded, face);
}
void TopModel::addEdge(TopEdge* edge) {
  edges.append(edge);
  tell(&TopModelListener::edgeAdded, edge);
}
void TopModel::addVertex(TopVertex* vertex) {
  vertices.append(vertex);
  tell(&TopModelListener::vertexAdded, vertex);
}
void TopModel::addRegion(TopRegion* region, TopList<TopRegion>::Spare& node) {
  regions.append(region, node);
  tell(&TopModelListener::regionAdded, region);
}
void TopModel::addFace(TopFace* face, TopList<TopFace>::Spare& node) {
  faces.append(face, node);
  tell(&TopModelListener::faceAdded, face);
}
void TopModel::addEdge(TopEdge* edge, TopList<TopEdge>::Spare& node) {
  edges.append(edge, node);
  tell(&TopModelListener::edgeAdded, edge);
}
void TopModel::removeEdge(TopEdge* edge) {
  edges.removeFirst(edge);
  tell(&TopModelListener::edgeRemoved, edge);
}
void TopModel::removeVertex(TopVertex* vertex) {
  vertices.removeFirst(vertex);
  tell(&TopModelListener::vertexRemoved, vertex);
}
void TopModel::removeFace(TopFace* face) {
  faces.removeFirst(face);
  tell(&TopModelListener::faceRemoved, face);
}
void TopModel::removeRegion(TopRegion* region) {
  regions.removeFirst(region);
  if (outerRegion == region) outerRegion = nullptr;
  tell(&TopModelListener::regionRemoved, region);
}

int TopModel::create(TopModel*& model, TopRegion*& region) {
  model = new TopModel;
  region = new TopRegion;
  model->regions.append(region);
  model->sheetsKept = true;
  return 0;
}

int TopModel::deleteAll(TopModel* model) {
  if (deleteKeepingRoom(model) != 0) return 1;
  // The operators' room on this thread was sized for models like this one.
  releaseModelRoom();
  // The pages the model filled on this thread and left empty go back to the
  // allocator's store, and from there to the system.
  ObjectHeap::collect();
  return 0;
}

namespace {

// Hands each item of list to free, which may free it: the walk steps on
// before.
template <class T, class Free>
void freeEach(const TopList<T>& list, Free free) {
  for (auto at = list.begin(); at != list.end();) {
    T* item = *at;
    ++at;
    free(item);
  }
}

}  // namespace

int TopModel::deleteKeepingRoom(TopModel* model) {
  if (model == nullptr) return 1;
  // Links are reached from faces, edges and vertices alike: gathered once
  // (marked as they are gathered, which costs no lookup in a set of them
  // all) and freed last, after every record that leads to them.
  std::vector<Link*> links;
  auto gather = [&links](Link* l) {
    if (l->walkMark == 1) return;
    links.push_back(l);
    l->walkMark = 1;
  };
  auto gatherDisk = [&gather](Disk* disk) {
    Link* l = disk->firstLink;
    if (l == nullptr) return;
    do {
      gather(l);
      l = l->diskNext;
    } while (l != disk->firstLink);
  };
  for (TopRegion* region : model->regions) {
    for (Shell* shell : region->shells) delete shell;
    delete region;
  }
  freeEach(model->faces, [&gather](TopFace* face) {
    for (FaceUse* use : {face->front, face->back}) {
      if (use == nullptr) continue;
      freeEach(use->loops, [&gather](Loop* loop) {
        Link* l = loop->firstLink;
        do {
          gather(l);
          l = l->loopNext;
        } while (l != loop->firstLink);
        delete loop;
      });
      delete use;
    }
    delete face;
  });
  // An edge has few uses: a list guards against a ring that does not close.
  std::vector<EdgeUse*> order;
  freeEach(model->edges, [&order, &gather](TopEdge* edge) {
    order.clear();
    for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
      EdgeUse* use = c.current();
      if (std::find(order.begin(), order.end(), use) != order.end()) break;
      order.push_back(use);
      gather(use->link1);
      gather(use->link2);
    }
    for (EdgeUse* use : order) delete use;
    delete edge;
  });
  freeEach(model->vertices, [&gatherDisk](TopVertex* vertex) {
    freeEach(vertex->uses, [&gatherDisk](VertexUse* use) {
      freeEach(use->disks, [&gatherDisk](Disk* disk) {
        gatherDisk(disk);
        delete disk;
      });
      delete use;
    });
    delete vertex;
  });
  delete model;
  for (Link* link : links) delete link;
  return 0;
}

void TopModel::read(db_ObjectStream& stream) {
  int32_t c = 0;
  stream.readInt(c);
  int32_t version = 1;
  if (c < 0) {
    version = c == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -c;
    stream.readInt(id);
  } else {
    id = c;
  }
  readId(stream, counter, id);
  // Each entity read is reported to the listeners registered by now.
  readList(stream, *this, &TopModel::addRegion, "regions");
  readList(stream, *this, &TopModel::addVertex, "vertices");
  readList(stream, *this, &TopModel::addFace, "faces");
  readList(stream, *this, &TopModel::addEdge, "edges");
  if (version > 1) stream.readRefAs(outerRegion);
  finishRecord(stream, *this, "TopModel");
  auto* check = new ModelReadCheck(this, stream.path());
  stream.atClose([check] { delete check; });
  stream.addAfterRead(check, 0);
}

void TopModel::write(db_ObjectStream& stream) {
  stream.writeInt(-2);
  stream.writeInt(id);
  writeList(stream, regions);
  writeList(stream, vertices);
  writeList(stream, faces);
  writeList(stream, edges);
  stream.writeRef(outerRegion);
}

}  // namespace nmt
