#pragma once

// Writing and reading topology models through object files in the tests,
// and the records of older files, built by transplanting a record of a built
// model into a subclass that writes the older layout.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nmt/Topology.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_ObjectStream.h"
#include "support/TempDir.h"
#include "themath/Point3d.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace topotest {

// While it lives, allocations are not checked for leaks: a read that fails
// part-way leaves the records it had made to nobody.
class LeaksIgnored {
 public:
#if defined(__SANITIZE_ADDRESS__)
  LeaksIgnored() {
    __lsan_disable();
  }
  ~LeaksIgnored() {
    __lsan_enable();
  }
#else
  LeaksIgnored() {}
  ~LeaksIgnored() {}
#endif
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline nmt::TopModel* readModel(const std::string& path, db_FileForm form) {
  db_Persistent* root = readObjectFile(path.c_str(), form);
  auto* model = dynamic_cast<nmt::TopModel*>(root);
  if (model == nullptr) delete root;
  return model;
}

// Older vertex records: no marker (form 0: the first int is the identifier)
// or marker -1 with an owned reference after the position.
class OldVertex : public nmt::TopVertex {
 public:
  explicit OldVertex(int form) : form_(form) {}
  void write(db_ObjectStream& stream) override {
    if (form_ == -1) stream.writeInt(-1);
    stream.writeInt(id);
    stream.writeInt(static_cast<int32_t>(uses.count()));
    for (nmt::VertexUse* use : uses) stream.writeRef(use);
    Vertex::write(stream);
    if (form_ == -1) stream.writeRef(&leftover_);
  }

 private:
  int form_;
  Point3d leftover_{9, 9, 9};
};

// A group of an older file: its fields are read and dropped.
class OldGroup : public nmt::TopGroup {
 public:
  explicit OldGroup(db_Persistent* member) : member_(member) {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(nullptr);
    stream.writeInt(7);
    stream.writeRef(member_);
    for (int list = 0; list < 4; ++list) {
      stream.writeInt(list);
      for (int i = 0; i < list; ++i) stream.writeRef(member_);
    }
  }

 private:
  db_Persistent* member_;
};

// Older edge records: the dropped reference between identifier and first
// use (here a group), and with marker -1 an owned reference after the curves.
class OldEdge : public nmt::TopEdge {
 public:
  OldEdge(int form, db_Persistent* group) : form_(form), group_(group) {}
  void write(db_ObjectStream& stream) override {
    if (form_ == -1) stream.writeInt(-1);
    stream.writeInt(id);
    stream.writeRef(group_);
    stream.writeRef(firstUse);
    Edge::write(stream);
    if (form_ == -1) stream.writeRef(&leftover_);
  }

 private:
  int form_;
  db_Persistent* group_;
  Point3d leftover_{8, 8, 8};
};

// An older face record without marker: identifier, a dropped reference, the uses.
class OldFace : public nmt::TopFace {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(id);
    stream.writeRef(nullptr);
    stream.writeRef(front);
    stream.writeRef(back);
    Face::write(stream);
  }
};

// An older region record without marker.
class OldRegion : public nmt::TopRegion {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(id);
    stream.writeInt(static_cast<int32_t>(shells.count()));
    for (nmt::Shell* shell : shells) stream.writeRef(shell);
    nmt_Region::write(stream);
  }
};

// A model of version 1: the identifier first, no outer-region reference.
class OldModel : public nmt::TopModel {
 public:
  void write(db_ObjectStream& stream) override {
    stream.writeInt(id);
    for (int list = 0; list < 4; ++list) {
      stream.writeInt(static_cast<int32_t>(list == 0   ? regions.count()
                                           : list == 1 ? vertices.count()
                                           : list == 2 ? faces.count()
                                                       : edges.count()));
      if (list == 0)
        for (auto* r : regions) stream.writeRef(r);
      if (list == 1)
        for (auto* v : vertices) stream.writeRef(v);
      if (list == 2)
        for (auto* f : faces) stream.writeRef(f);
      if (list == 3)
        for (auto* e : edges) stream.writeRef(e);
    }
  }
};

template <class T>
void replaceIn(nmt::TopList<T>& list, T* old, T* fresh) {
  std::vector<T*> items(list.begin(), list.end());
  list.clear();
  for (T* item : items) list.append(item == old ? fresh : item);
}

// Moves everything of old into fresh and puts fresh in old's place; old is freed.
inline void transplant(nmt::TopModel& model, nmt::TopVertex* old, nmt::TopVertex* fresh) {
  fresh->id = old->id;
  fresh->position = old->position;
  fresh->ids = old->ids;
  // A use is in one vertex's list at a time.
  const std::vector<nmt::VertexUse*> uses(old->uses.begin(), old->uses.end());
  old->uses.clear();
  for (nmt::VertexUse* use : uses) fresh->addUse(use);
  replaceIn(model.vertices, old, fresh);
  delete old;
}

inline void transplant(nmt::TopModel& model, nmt::TopEdge* old, nmt::TopEdge* fresh) {
  fresh->id = old->id;
  fresh->curve = old->curve;
  fresh->pcurves = old->pcurves;
  fresh->ids = old->ids;
  std::vector<nmt::EdgeUse*> uses;
  old->usesInRegion(nullptr, uses);
  for (nmt::EdgeUse* use : uses) use->edge = fresh;
  fresh->firstUse = old->firstUse;
  replaceIn(model.edges, old, fresh);
  delete old;
  // The faces' indexes are keyed by the edge records themselves.
  for (nmt::TopFace* face : model.faces) face->rebuildEdgeIndex();
}

inline void transplant(nmt::TopModel& model, nmt::TopFace* old, nmt::TopFace* fresh) {
  fresh->id = old->id;
  fresh->surface = old->surface;
  fresh->ids = old->ids;
  fresh->setUses(old->front, old->back);
  fresh->rebuildEdgeIndex();
  replaceIn(model.faces, old, fresh);
  delete old;
}

inline void transplant(nmt::TopModel& model, nmt::TopRegion* old, nmt::TopRegion* fresh) {
  fresh->id = old->id;
  fresh->parameters = old->parameters;
  for (nmt::Shell* shell : old->shells) fresh->addShell(shell);
  if (model.outerRegion == old) model.outerRegion = fresh;
  replaceIn(model.regions, old, fresh);
  delete old;
}

// Moves the lists of a model into fresh; old is freed.
inline nmt::TopModel* transplantModel(nmt::TopModel* old, nmt::TopModel* fresh) {
  fresh->id = old->id;
  fresh->regions.takeAll(old->regions);
  fresh->vertices.takeAll(old->vertices);
  fresh->faces.takeAll(old->faces);
  fresh->edges.takeAll(old->edges);
  fresh->outerRegion = old->outerRegion;
  delete old;
  return fresh;
}

}  // namespace topotest
