/*
 * Audits a topology model in nine stages and answers the text of one fault, or an empty text when
 * every stage passes. The early stages collect entities, shells, uses, loops, disks and links into
 * sets keyed by address, and later stages test pointers against those sets, so the stages depend
 * on the order in which run() calls them. Once rings and back pointers agree, the last stages walk
 * around each edge, flood each shell from one link, and compare geometry handles across the model.
 * The sets are hashed by address, so which of several faults is answered can differ between runs.
 */
#include "nmt/TopologyAudit.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nmt/Topology.h"

namespace nmt {

namespace {

std::string name(const char* kind, int32_t id) {
  return std::string(kind) + " " + std::to_string(id);
}

// Each check below only steps through pointers that an earlier check has
// shown to be non-null and inside the model, and every walk is bounded by
// the sets it fills, so a damaged model is reported, never followed forever.
class Audit {
 public:
  explicit Audit(const TopModel& model) : model_(model) {}

  // The || chain stops at the first stage that answers false, with its text in fault_. One Audit
  // serves one run: the sets are never cleared, so a second run over a model with entities would
  // report the first one as listed twice.
  std::string run() {
    if (!entities() || !shells() || !uses() || !disks() || !loops() || !links() || !edges() ||
        !components() || !geometry())
      return fault_;
    return {};
  }

 private:
  // Always answers false, so that a check can record its fault and leave in a single return
  // statement.
  bool fail(std::string what) {
    fault_ = std::move(what);
    return false;
  }

  template <class T>
  bool collect(const TopList<T>& list, std::unordered_set<const T*>& into, const char* what) {
    for (const T* item : list) {
      if (item == nullptr) return fail(std::string("a null entry in the model's ") + what);
      // The + 6 skips the first six characters of the class name, so every class collected here
      // needs a name at least that long.
      if (!into.insert(item).second)
        return fail(name(item->className() + 6, item->id) + " is listed twice in the model");
    }
    return true;
  }

  bool entities() {
    if (!collect(model_.regions, regions_, "regions") ||
        !collect(model_.vertices, vertices_, "vertices") ||
        !collect(model_.faces, faces_, "faces") || !collect(model_.edges, edges_, "edges"))
      return false;
    // A model without an outer region passes; one that is set must be among those just collected.
    if (model_.outerRegion != nullptr && !regions_.count(model_.outerRegion))
      return fail("the outer region is not one of the model's regions");
    return true;
  }

  bool shells() {
    for (const TopRegion* region : regions_) {
      for (const Shell* shell : region->shells) {
        if (shell == nullptr) return fail(name("region", region->id) + " lists a null shell");
        // shells_ spans all regions, so this also catches a shell listed by two different regions.
        if (!shells_.insert(shell).second)
          return fail(name("shell", shell->id) + " is listed twice");
        if (shell->region != region)
          return fail(name("shell", shell->id) + " does not name the region that lists it");
      }
    }
    return true;
  }

  template <class T>
  bool members(const Shell* shell, const UseSet<T>& set, std::unordered_set<const T*>& into,
               const char* what) {
    for (const T* use : set) {
      if (use == nullptr) return fail(name("shell", shell->id) + " holds a null " + what);
      if (use->shell != shell)
        return fail(name(what, use->id) + " is held by a shell it does not name");
      // The result of insert needs no test: a use held by two shells names only one of them, so
      // the check above fails at the other.
      into.insert(use);
    }
    return true;
  }

  bool uses() {
    for (const Shell* shell : shells_) {
      if (!members(shell, shell->vertexUses, vertexUses_, "vertex use") ||
          !members(shell, shell->edgeUses, edgeUses_, "edge use") ||
          !members(shell, shell->faceUses, faceUses_, "face use"))
        return false;
      // components() dereferences the first vertex use of each shell, so an empty set must be
      // refused here.
      if (shell->vertexUses.empty()) return fail(name("shell", shell->id) + " has no vertex use");
    }
    // Vertices list exactly the vertex uses that name them.
    size_t listed = 0;
    // Each use counted names the vertex that lists it, so no use counts for two vertices, and
    // equal totals mean that every use is listed. With 5 vertex uses in the shells and 4 listed,
    // one is orphaned.
    for (const TopVertex* vertex : vertices_) {
      if (vertex->uses.empty()) return fail(name("vertex", vertex->id) + " has no use");
      std::unordered_set<const VertexUse*> seen;
      for (const VertexUse* use : vertex->uses) {
        // The membership test comes before use->vertex is read, so a pointer from outside the
        // shells' sets is refused without being followed.
        if (use == nullptr || !vertexUses_.count(use) || use->vertex != vertex ||
            !seen.insert(use).second)
          return fail(name("vertex", vertex->id) + " lists a use that is not its own");
        ++listed;
      }
    }
    if (listed != vertexUses_.size())
      return fail("a vertex use is not listed by its vertex, or names no vertex of the model");
    // Faces and their two uses.
    for (const TopFace* face : faces_) {
      if (face->front == nullptr || face->back == nullptr || face->front == face->back ||
          !faceUses_.count(face->front) || !faceUses_.count(face->back) ||
          face->front->face != face || face->back->face != face)
        return fail(name("face", face->id) + " does not have two uses of its own");
    }
    // Every face has by now shown two distinct uses that name it, so 3 faces account for 6 uses
    // and a seventh can belong to none of them.
    if (faceUses_.size() != 2 * faces_.size())
      return fail("a face use belongs to no face of the model");
    // A face use with an empty loop list passes here. It is reported in components(), because only
    // the links of a loop can reach a face use.
    for (const FaceUse* use : faceUses_) {
      for (const Loop* loop : use->loops) {
        if (loop == nullptr || loop->faceUse != use || !loops_.insert(loop).second)
          return fail(name("face use", use->id) + " lists a loop that is not its own");
        if (loop->sharesUse != (use->loops.count() > 1))
          return fail(name("loop", loop->id) + " is wrongly marked as sharing its face use");
      }
    }
    for (const EdgeUse* use : edgeUses_) {
      if (!edges_.count(use->edge))
        return fail(name("edge use", use->id) + " names no edge of the model");
      if (use->link1 == nullptr || use->link2 == nullptr || use->link1 == use->link2)
        return fail(name("edge use", use->id) + " does not have two links");
      if (use->link1->edgeUse != use || use->link2->edgeUse != use)
        return fail(name("edge use", use->id) + " has a link of another use");
      // The tally per edge is what edges() later compares with the number of uses its walk meets.
      ++edgeUseCount_[use->edge];
    }
    return true;
  }

  // Every ring: non-null steps, members pointing back, back to the start.
  bool disks() {
    for (const VertexUse* use : vertexUses_) {
      if (use->disks.empty()) return fail(name("vertex use", use->id) + " has no disk");
      for (const Disk* disk : use->disks) {
        if (disk == nullptr || disk->vertexUse != use || !disks_.insert(disk).second)
          return fail(name("vertex use", use->id) + " lists a disk that is not its own");
        if (disk->sharesUse != (use->disks.count() > 1))
          return fail(name("disk", disk->id) + " is wrongly marked as sharing its vertex use");
        const Link* first = disk->firstLink;
        if (first == nullptr) return fail(name("disk", disk->id) + " has no link");
        const Link* l = first;
        do {
          if (l->disk != disk)
            return fail(name("disk", disk->id) + " rings a link of another disk");
          // Links of other disks were refused just above, so a repeat means the ring runs back
          // into its own middle: in a, b, c, b the second b fails to insert. Without this test
          // such a ring would never end.
          if (!links_.insert(l).second)
            return fail(name("disk", disk->id) + "'s ring does not close");
          l = l->diskNext;
          if (l == nullptr) return fail(name("disk", disk->id) + "'s ring is open");
        } while (l != first);
      }
    }
    return true;
  }

  // Compares addresses only, so it can be asked about any pointer. It means something only after
  // disks() has filled links_.
  bool inModel(const Link* link) const { return link != nullptr && links_.count(link) != 0; }

  bool loops() {
    // A set apart from links_, which already holds every link and so could not show a repeat
    // within a loop's ring.
    std::unordered_set<const Link*> ringed;
    for (const Loop* loop : loops_) {
      const Link* first = loop->firstLink;
      if (!inModel(first)) return fail(name("loop", loop->id) + " has no link of the model");
      const Link* l = first;
      do {
        if (l->loop != loop) return fail(name("loop", loop->id) + " rings a link of another loop");
        if (!ringed.insert(l).second)
          return fail(name("loop", loop->id) + "'s ring does not close");
        l = l->loopNext;
        // Tested straight after the step, before the next pass reads through l.
        if (!inModel(l)) return fail(name("loop", loop->id) + "'s ring leaves the model");
      } while (l != first);
    }
    // A link naming a loop must be in that loop's ring.
    for (const Link* l : links_) {
      if (l->loop != nullptr && !ringed.count(l))
        return fail(name("link", l->id) + " names a loop whose ring does not hold it");
    }
    return true;
  }

  // Needs a link with an edge use that holds it; for any other link of the use it would answer
  // link1.
  static const Link* twinOf(const Link* l) {
    return l->edgeUse->link1 == l ? l->edgeUse->link2 : l->edgeUse->link1;
  }

  bool links() {
    for (const Link* l : links_) {
      // Checked for every link, in a face or not, because the tests below and the later walks step
      // through loopNext without asking again.
      if (!inModel(l->loopNext)) return fail(name("link", l->id) + "'s loop ring leaves the model");
      if (l->loop != nullptr && !loops_.count(l->loop))
        return fail(name("link", l->id) + " names a loop of no face use of the model");
      const EdgeUse* use = l->edgeUse;
      if (use != nullptr) {
        if (!edgeUses_.count(use) || (use->link1 != l && use->link2 != l))
          return fail(name("link", l->id) + " names an edge use that does not hold it");
      }
      if (l->loop == nullptr) {
        // Outside faces a link is a lone vertex (a ring of one) or one end of
        // a wire edge (a ring of two with the other end).
        const Link* next = l->loopNext;
        const bool lone = use == nullptr && next == l;
        // The test of use must come first, since twinOf reads through it. For a wire with ends a
        // and b, a's loopNext is b and b's is a, and neither names a loop.
        const bool wire =
            use != nullptr && next == twinOf(l) && next->loop == nullptr && next->loopNext == l;
        if (!lone && !wire)
          return fail(name("link", l->id) + " is outside faces but neither lone nor a wire end");
        if (l->mate != nullptr)
          return fail(name("link", l->id) + " is outside faces but has a mate");
      } else {
        if (use == nullptr && l->loopNext != l)
          return fail(name("link", l->id) + " has no edge use but is not a vertex-only loop");
        const Link* m = l->mate;
        // Pairing must be mutual and never with itself. A null mate fails in inModel, so every
        // link in a loop has a mate, which edges() relies on to tell wires from face edges.
        if (!inModel(m) || m == l || m->mate != l)
          return fail(name("link", l->id) + " is a corner without a mate that pairs back");
        // loops_ holds no null, so the count also refuses a mate outside faces. Two different uses
        // of one face can only be its front and back, as uses() has shown.
        if (!loops_.count(m->loop) || m->loop->faceUse == l->loop->faceUse ||
            m->loop->faceUse->face != l->loop->faceUse->face)
          return fail(name("link", l->id) + "'s mate is not on the other side of its face");
        if (m->disk->vertexUse->vertex != l->disk->vertexUse->vertex)
          return fail(name("link", l->id) + "'s mate lies at another vertex");
      }
      // All uses met at one link belong to one shell.
      const Shell* shell = l->disk->vertexUse->shell;
      // The mate's shell is not compared: the two sides of a face may bound different shells.
      if ((use != nullptr && use->shell != shell) ||
          (l->loop != nullptr && l->loop->faceUse->shell != shell))
        return fail(name("link", l->id) + " joins uses of different shells");
    }
    // This had to wait for disks(), which finds the links by ringing the disks.
    for (const EdgeUse* use : edgeUses_) {
      if (!inModel(use->link1) || !inModel(use->link2))
        return fail(name("edge use", use->id) + " has a link outside the model's disks");
    }
    return true;
  }

  bool edges() {
    for (const TopEdge* edge : edges_) {
      const EdgeUse* first = edge->firstUse;
      if (first == nullptr || !edgeUses_.count(first) || first->edge != edge)
        return fail(name("edge", edge->id) + " has no first use of its own");
      const TopVertex* start = first->link1->disk->vertexUse->vertex;
      const TopVertex* end = first->link2->disk->vertexUse->vertex;
      // The walk of the ring cursor around the edge must return to its start
      // through each use of the edge exactly once.
      const int64_t expected = edgeUseCount_[edge];
      std::unordered_set<const EdgeUse*> met;
      const Link* l = first->link1;
      while (true) {
        const EdgeUse* use = l->edgeUse;
        // edgeUses_ holds no null, so a link without an edge use is refused here before use->edge
        // is read.
        if (!edgeUses_.count(use) || use->edge != edge)
          return fail(name("edge", edge->id) + ": the walk around it meets another edge");
        // Closing is judged by link, not by use: coming back to the first use through its link2
        // does not end the walk and is caught here. The same test bounds the walk by the number of
        // edge uses.
        if (!met.insert(use).second)
          return fail(name("edge", edge->id) + ": the walk around it does not return to its start");
        const TopVertex* a = use->link1->disk->vertexUse->vertex;
        const TopVertex* b = use->link2->disk->vertexUse->vertex;
        // Uses may run along the edge in either direction, so both pairings of the ends are
        // accepted.
        if (!((a == start && b == end) || (a == end && b == start)))
          return fail(name("edge use", use->id) + " does not join its edge's vertices");
        // After links(), a link without a mate lies outside faces. A wire edge therefore stops
        // after one use, and a second use of the same edge shows up as a count of 1 against 2.
        if (l->mate == nullptr) break;
        // Crosses the face to its other side, then turns through the disk there to the next use
        // around the edge. Each hop lands on a link of the model, because disks() and links() have
        // checked all these pointers.
        l = l->mate->loopNext->diskNext->loopNext;
        if (l == first->link1) break;
      }
      if (static_cast<int64_t>(met.size()) != expected)
        return fail(name("edge", edge->id) + ": the walk around it misses some of its uses");
    }
    return true;
  }

  // Each shell's sets hold exactly what can be reached from one of its links.
  bool components() {
    // Shared by all shells, so each link is expanded once in the whole stage. The stack may hold a
    // link several times; repeats are dropped when popped.
    std::unordered_set<const Link*> visited;
    for (const Shell* shell : shells_) {
      const VertexUse* seed = *shell->vertexUses.begin();
      std::vector<const Link*> stack{seed->disks.front()->firstLink};
      std::unordered_set<const void*> reached;
      while (!stack.empty()) {
        const Link* q = stack.back();
        stack.pop_back();
        if (!visited.insert(q).second) continue;
        // Only diskNext and loopNext are followed, not mate, because the far side of a face may
        // belong to another shell.
        stack.push_back(q->diskNext);
        stack.push_back(q->loopNext);
        if (shellOf(q) != shell)
          return fail(name("shell", shell->id) + " is connected to another shell");
        const VertexUse* vu = q->disk->vertexUse;
        if (reached.insert(vu).second) {
          // Neighbouring disks of a vertex use, like further loops of a face use below, share no
          // ring with q, so each is seeded through its first link.
          for (const Disk* d : vu->disks) stack.push_back(d->firstLink);
        }
        if (q->edgeUse != nullptr) reached.insert(q->edgeUse);
        if (q->loop != nullptr) {
          const FaceUse* fu = q->loop->faceUse;
          if (reached.insert(fu).second) {
            for (const Loop* loop : fu->loops) stack.push_back(loop->firstLink);
          }
        }
      }
      // Everything reached belongs to this shell, so equal counts mean equal sets. A lone
      // tetrahedron's boundary has 4 vertex, 6 edge and 4 face uses, 14 in all; two separate ones
      // in one shell would give 28 members but only 14 reached.
      const size_t members =
          shell->vertexUses.size() + shell->edgeUses.size() + shell->faceUses.size();
      if (reached.size() != members)
        return fail(name("shell", shell->id) + " holds uses that are not connected");
    }
    return true;
  }

  // Each handle holds an object of its own kind, and no object is held
  // through two counts, which would free it twice.
  template <class T>
  bool handle(const db_SmartPtr<T>& h, const char* kind, int32_t id, const char* what) {
    const ObjectRep* rep = h.rep();
    if (rep == nullptr) return fail(name(kind, id) + " has no " + what + " handle");
    // A handle whose count holds no object passes, and is not entered in holders_.
    if (rep->object() == nullptr) return true;
    if (h.get() == nullptr) return fail(name(kind, id) + "'s " + what + " is of another kind");
    // The first handle to an object records its count. Later handles must carry the same one, so
    // an edge and a face may share a surface only through a common ObjectRep.
    auto [at, added] = holders_.emplace(rep->object(), rep);
    if (!added && at->second != rep)
      return fail(name(kind, id) + "'s " + what + " is counted by two handles");
    return true;
  }

  bool geometry() {
    for (const TopEdge* edge : edges_) {
      if (!handle(edge->curve, "edge", edge->id, "curve")) return false;
      for (const PCurve& p : edge->pcurves) {
        if (!handle(p.surface, "edge", edge->id, "parameter-space surface") ||
            !handle(p.curve2d, "edge", edge->id, "parameter-space curve"))
          return false;
      }
    }
    for (const TopFace* face : faces_) {
      if (!handle(face->surface, "face", face->id, "surface")) return false;
    }
    return true;
  }

  // Follows disk and vertex use unchecked, so it is for links that disks() has collected.
  static const Shell* shellOf(const Link* l) { return l->disk->vertexUse->shell; }

  const TopModel& model_;
  std::string fault_;
  std::unordered_set<const TopRegion*> regions_;
  std::unordered_set<const TopVertex*> vertices_;
  std::unordered_set<const TopFace*> faces_;
  std::unordered_set<const TopEdge*> edges_;
  std::unordered_set<const Shell*> shells_;
  std::unordered_set<const VertexUse*> vertexUses_;
  std::unordered_set<const EdgeUse*> edgeUses_;
  std::unordered_set<const FaceUse*> faceUses_;
  std::unordered_set<const Loop*> loops_;
  std::unordered_set<const Disk*> disks_;
  // Filled from the disks' rings; a link that no disk rings is not in the model as far as the
  // audit is concerned.
  std::unordered_set<const Link*> links_;
  std::unordered_map<const TopEdge*, int64_t> edgeUseCount_;
  // Object to the count first seen holding it, across all edges and faces.
  std::unordered_map<const db_Persistent*, const ObjectRep*> holders_;
};

}  // namespace

std::string findTopologyFault(const TopModel& model) {
  return Audit(model).run();
}

}  // namespace nmt
