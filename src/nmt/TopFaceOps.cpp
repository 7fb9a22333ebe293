#include "core/text/Message.h"
#include "nmt/EntityKeeper.h"
#include "nmt/OrderedSet.h"
#include "nmt/TopCursors.h"
#include "nmt/TopOperators.h"
#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace nmt {

namespace {

// The edge uses m_f's walk has met, each with the use that a second visit
// walks instead. A face has a few edges, so the pairs are a list in the map
// itself, searched in turn; a long ring gets an open-addressed table, made
// with room for every position before the walk's first change, so that the
// walk stays linear and needs no memory.
class WalkSeen {
 public:
  explicit WalkSeen(size_t ringSize) {
    if (ringSize <= kListed) return;
    slots_ = std::bit_ceil(2 * ringSize);
    table_ = std::make_unique<Pair[]>(slots_);
  }

  // The use recorded for key, or null when key is not there.
  EdgeUse** find(EdgeUse* key) {
    if (table_ != nullptr) {
      Pair& pair = table_[slotOf(key)];
      return pair.key == key && pair.value != nullptr ? &pair.value : nullptr;
    }
    for (size_t i = 0; i < count_; ++i) {
      if (list_[i].key == key) return &list_[i].value;
    }
    return nullptr;
  }
  // Records key -> value for a key that is not there.
  void add(EdgeUse* key, EdgeUse* value) {
    if (table_ != nullptr)
      table_[slotOf(key)] = Pair{key, value};
    else
      list_[count_++] = Pair{key, value};
  }
  void erase(EdgeUse* key) {
    if (table_ != nullptr) {
      // The key keeps its slot, so that the probes past it still run on.
      table_[slotOf(key)].value = nullptr;
      return;
    }
    for (size_t i = 0; i < count_; ++i) {
      if (list_[i].key == key) {
        list_[i] = list_[--count_];
        return;
      }
    }
  }

 private:
  // Each position of the ring records at most one pair. Left unwritten
  // until used: the walk of a face of three edges writes three.
  struct Pair {
    EdgeUse* key;
    EdgeUse* value;
  };
  // The slot of key: its own (where it was recorded before), else the first
  // empty one of its probe. The table, at most half full, always has one.
  size_t slotOf(const EdgeUse* key) const {
    const uint64_t bits = reinterpret_cast<uintptr_t>(key) >> 4;
    size_t i = static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 17) & (slots_ - 1);
    while (table_[i].key != nullptr && table_[i].key != key) i = (i + 1) & (slots_ - 1);
    return i;
  }

  static constexpr size_t kListed = 16;
  Pair list_[kListed];
  size_t count_ = 0;
  // Made for a long ring only; a null key marks an empty slot, a null value
  // an erased pair.
  std::unique_ptr<Pair[]> table_;
  size_t slots_ = 0;
};

// One position of m_f's walk: the edge use walked, its link at the vertex
// the walk leaves there, and the new face's corner at that vertex (the
// previous use's link there) once the corners are found.
struct Step {
  EdgeUse* use;
  Link* start;
  Link* corner;
  TopVertex* vertex;
};

void ringOf(const Loop* loop, std::vector<Link*>& out) {
  Link* l = loop->firstLink;
  do {
    out.push_back(l);
    l = l->loopNext;
  } while (l != loop->firstLink);
}

// The loop of a joined ring: the links that were the other loop's and the
// two new ones.
void joinInto(Loop* loop, Link* first, const std::vector<Link*>& joined, Link* p, Link* r) {
  for (Link* l : joined) l->loop = loop;
  p->loop = loop;
  r->loop = loop;
  loop->firstLink = first;
}

// Puts disk, taken off whatever vertex use held it, in a new vertex use of
// vertex of its own, from blocks and list nodes reserved before the first
// change.
void giveOwnVertexUse(TopVertex* vertex, Disk* disk, RecordReserve& records) {
  auto* use = records.make<VertexUse>();
  TopList<Disk>::Spare diskNode;
  records.node<Disk>(diskNode);
  use->addDisk(disk, diskNode);
  TopList<VertexUse>::Spare useNode;
  records.node<VertexUse>(useNode);
  vertex->addUse(use, useNode);
}

// Gives the ring of corner k, as the corners' splices left it, one disk:
// k's own disk when the ring still holds that disk's first link, else a
// disk of the same vertex use whose first link the ring holds, else a new
// disk in a new vertex use of vertex. The disks whose first link the ring
// held are listed in collected, each once. One walk does the common case:
// it writes k's disk into the ring while it looks for the first link (a
// ring without it held none of that disk's links, so nothing was collected
// for them) and for other; onRing tells whether other lies on the ring.
Disk* adoptCorner(Link* k, TopVertex* vertex, const Link* other, bool& onRing,
                  OrderedSet<Disk>& collected, RecordReserve& records) {
  Disk* own = k->disk;
  const Link* first = own->firstLink;
  bool holdsFirst = false;
  // A disk of own's vertex use whose first link the ring holds: the ring
  // takes that disk when it lacks own's first link, so that two rings that
  // swapped their first links keep their vertex use.
  Disk* sibling = nullptr;
  onRing = false;
  Link* l = k;
  do {
    Disk* previous = l->disk;
    if (previous != own) {
      if (previous != nullptr && previous->firstLink == l) {
        collected.insert(previous);
        if (sibling == nullptr && previous->vertexUse == own->vertexUse) sibling = previous;
      }
      l->disk = own;
    }
    holdsFirst |= l == first;
    onRing |= l == other;
    l = l->diskNext;
  } while (l != k);
  if (holdsFirst) {
    own->firstLink = k;
    return own;
  }
  if (sibling != nullptr) {
    sibling->firstLink = k;
    do {
      l->disk = sibling;
      l = l->diskNext;
    } while (l != k);
    return sibling;
  }
  auto* made = records.make<Disk>();
  made->firstLink = k;
  do {
    l->disk = made;
    l = l->diskNext;
  } while (l != k);
  giveOwnVertexUse(vertex, made, records);
  return made;
}

// The disk splice of one corner of m_f's walk: the splice at x and y joined
// or cut the disk rings that held them, labelled dx and dy then (a sound
// model labels each ring with its one disk, whose first link it holds). A
// clean splice joined two whole rings that no other splice of the face
// touched: its two labels differ and no other splice has either. The ring
// it made runs x, then y's ring from y's old successor round to y, then x's
// ring from x's old successor round to x.
struct CornerJoin {
  Link* x;
  Link* y;
  Disk* dx;
  Disk* dy;
  bool clean;
};

// Marks the splices that are clean.
void markCleanJoins(std::span<CornerJoin> joins) {
  for (CornerJoin& join : joins) join.clean = join.dx != join.dy;
  for (size_t i = 0; i < joins.size(); ++i) {
    CornerJoin& a = joins[i];
    for (size_t j = i + 1; j < joins.size(); ++j) {
      CornerJoin& b = joins[j];
      // Asked without a branch each: the labels nearly never meet.
      const bool meet = (a.dx == b.dx) | (a.dx == b.dy) | (a.dy == b.dx) | (a.dy == b.dy);
      a.clean &= !meet;
      b.clean &= !meet;
    }
  }
}

// Gives every link from first round to last the disk disk.
void relabel(Link* first, const Link* last, Disk* disk) {
  for (Link* l = first;; l = l->diskNext) {
    l->disk = disk;
    if (l == last) break;
  }
}

// adoptCorner for a ring that no splice touched or that a clean splice
// made, walking at most the shorter of the two rings joined: the ring gets
// one disk whose first link is k, and the disk it no longer needs is
// collected. A clean ring keeps the disk of the longer of the two rings
// when both disks belong to one vertex use (else k's disk, as adoptCorner
// does); only the links of the other ring take it, and the two rings are
// walked in turn until the shorter one ends. A ring no splice touched (or
// that a clean splice made and an earlier corner gave one disk) already
// has k's disk throughout. onRing tells whether other lies on the ring.
// Null, with nothing changed, for a ring that other splices touched:
// adoptCorner walks it. hint is the place of the corner's own splice.
Disk* adoptJoinedCorner(Link* k, const Link* other, bool& onRing, std::span<CornerJoin> joins,
                        size_t hint, OrderedSet<Disk>& collected) {
  Disk* own = k->disk;
  // A corner's ring is most often the one its own splice made.
  CornerJoin* found = &joins[hint];
  if (own != found->dx && own != found->dy) {
    found = nullptr;
    for (CornerJoin& join : joins) {
      if (own == join.dx || own == join.dy) {
        found = &join;
        break;
      }
    }
  }
  if (found != nullptr) {
    CornerJoin& join = *found;
    if (!join.clean) return nullptr;
    onRing = other != nullptr && (other->disk == join.dx || other->disk == join.dy);
    if (join.dx != join.dy) {
      // The ring of y runs from x's successor to y, that of x from y's
      // successor to x.
      bool keepsX = own == join.dx;
      if (join.dx->vertexUse == join.dy->vertexUse) {
        const Link* a = join.x->diskNext;
        const Link* b = join.y->diskNext;
        while (a != join.y && b != join.x) {
          a = a->diskNext;
          b = b->diskNext;
        }
        keepsX = a == join.y;
      }
      Disk* kept = keepsX ? join.dx : join.dy;
      if (keepsX)
        relabel(join.x->diskNext, join.y, kept);
      else
        relabel(join.y->diskNext, join.x, kept);
      collected.insert(keepsX ? join.dy : join.dx);
      join.dx = kept;
      join.dy = kept;
      own = kept;
    }
    own->firstLink = k;
    return own;
  }
  onRing = other != nullptr && other->disk == own;
  own->firstLink = k;
  return own;
}

// How many edits syncEdge may make in face's edge index for the edges of
// the links from first round to last along their loop: one for each edge
// with parameter-space curves or in the index already.
size_t indexEdits(const Link* first, const Link* last, const TopFace* face) {
  size_t edits = 0;
  for (const Link* l = first;; l = l->loopNext) {
    if (l->edgeUse != nullptr) {
      TopEdge* edge = l->edgeUse->edge;
      if (!edge->pcurves.empty() || face->edgeIndex.boxOf(edge) != nullptr) ++edits;
    }
    if (l == last) break;
  }
  return edits;
}

// Whether a link of disk lies in loop a or b (the two loops of a face that
// has no other).
bool diskTouchesLoops(const Disk* disk, const Loop* a, const Loop* b) {
  const Link* l = disk->firstLink;
  do {
    if (l->loop == a || l->loop == b) return true;
    l = l->diskNext;
  } while (l != disk->firstLink);
  return false;
}

// The longest ring whose scratch m_f keeps in place and whose edges it
// compares pair by pair.
constexpr size_t kShortRing = 16;

// Whether the ring walks an edge twice (through one use or two).
bool walksAnEdgeTwice(const std::vector<EdgeUse*>& ring) {
  const size_t n = ring.size();
  if (n <= kShortRing) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (ring[i]->edge == ring[j]->edge) return true;
      }
    }
    return false;
  }
  std::vector<const TopEdge*> edges;
  edges.reserve(n);
  for (const EdgeUse* use : ring) edges.push_back(use->edge);
  std::sort(edges.begin(), edges.end());
  return std::adjacent_find(edges.begin(), edges.end()) != edges.end();
}

// Whether the ring passes once along a wire edge (one that bounds no face):
// the new face is then the only face on that edge and its two sides meet
// around it, so it cannot close off a volume and no search need ask.
bool passesAWireEdgeOnce(const std::vector<EdgeUse*>& ring) {
  if (ring.size() > kShortRing) return false;
  for (size_t i = 0; i < ring.size(); ++i) {
    const EdgeUse* use = ring[i];
    const TopEdge* edge = use->edge;
    if (use->link1->mate != nullptr || edge->firstUse->link1->mate != nullptr) continue;
    bool once = true;
    for (size_t j = 0; j < ring.size() && once; ++j) once = j == i || ring[j]->edge != edge;
    if (once) return true;
  }
  return false;
}

// What m_f asks of its ring before it changes anything, in one walk from
// start: kRingOpen when the ring does not walk on from start, each edge use
// leaving the vertex the one before reached, and come back to start (an
// empty ring, a gap, an open end); kRingCrossesUses when it does, but a
// corner passes from one vertex use to another: the edge use that reaches a
// vertex and the one that leaves it lie on different sides of what already
// meets there. Such a corner would take the new face through the faces
// between them where no edge is (a face passing the end of a dangling edge
// that pierces another face, say); its splices would join the two uses'
// rings and leave one use without a disk. Lists the vertices reached.
enum RingCheck { kRingWalks, kRingOpen, kRingCrossesUses };
RingCheck checkRing(const TopVertex* start, const std::vector<EdgeUse*>& ring,
                    OrderedSet<TopVertex>& vertices) {
  if (start == nullptr || ring.empty()) return kRingOpen;
  const TopVertex* v = start;
  const VertexUse* firstLeaving = nullptr;
  const VertexUse* arriving = nullptr;
  bool keepsUses = true;
  for (const EdgeUse* e : ring) {
    if (e == nullptr || e->link1 == nullptr || e->link2 == nullptr) return kRingOpen;
    const Link* a = e->linkAt(v);
    if (a == nullptr) return kRingOpen;
    const Link* far = a == e->link1 ? e->link2 : e->link1;
    const VertexUse* leaving = topVertexUseOfUse(a);
    if (firstLeaving == nullptr)
      firstLeaving = leaving;
    else
      keepsUses &= leaving == arriving;
    arriving = topVertexUseOfUse(far);
    TopVertex* reached = arriving->vertex;
    vertices.insert(reached);
    v = reached;
  }
  if (v != start) return kRingOpen;
  return keepsUses && arriving == firstLeaving ? kRingWalks : kRingCrossesUses;
}

// The root of face's sheet, halving the path there; null for a face the
// sheets do not know.
TopFace* sheetRoot(TopFace* face) {
  if (face == nullptr || face->sheetUp == nullptr) return nullptr;
  while (face->sheetUp != face) {
    face->sheetUp = face->sheetUp->sheetUp;
    face = face->sheetUp;
  }
  return face;
}

// What m_f learns of the sheets before it changes anything: the sheets the
// new face joins (the roots of the faces of its edges that bound one face),
// and how many edges of one face the joined sheet will have. The new face
// takes each edge it walks from one face more: a wire edge becomes an edge
// of the sheet's border, an edge of one face leaves the border and joins
// that face's sheet; an edge of two faces or more, an edge walked twice or
// a face the sheets do not know tangles the sheet. Needs no memory for a
// ring of a few edges.
class SheetJoin {
 public:
  // edgeTwice: whether the ring walks an edge twice.
  SheetJoin(const std::vector<EdgeUse*>& ring, bool edgeTwice) {
    if (ring.size() > std::size(few_)) {
      many_.resize(ring.size());
      roots_ = many_.data();
    }
    int64_t border = 0;
    for (const EdgeUse* use : ring) {
      const TopEdge& edge = *use->edge;
      // Each face on an edge has one use of it (its two sides run along
      // the use's two links); a wire edge has one use without mates. m_f
      // counts the faces of each edge while the sheets are kept.
      if (edge.sheetFaces == 0) {
        if (use == edge.firstUse)
          ++border;
        else
          tangled_ = true;
        continue;
      }
      TopFace* root =
          edge.sheetFaces == 1 ? sheetRoot(topFaceOfUse(edge.firstUse->link1)) : nullptr;
      if (root == nullptr) {
        tangled_ = true;
        continue;
      }
      --border;
      if (std::find(roots_, roots_ + count_, root) == roots_ + count_) roots_[count_++] = root;
    }
    if (edgeTwice) tangled_ = true;
    for (size_t i = 0; i < count_; ++i) {
      if (roots_[i]->sheetBorder < 0) tangled_ = true;
      border += roots_[i]->sheetBorder;
    }
    border_ = tangled_ ? -1 : border;
  }

  // Whether the new face's sheet keeps an edge of one face: its two sides
  // then meet around that edge (a path across edges of two faces leads
  // from either side of the new face to one side of that edge's face, and
  // the same path on the other sides back from its other side), so the
  // face closes off no volume.
  bool keepsABorder() const { return border_ > 0; }

  // Makes face, just added over ring, a member of the sheet it joins, under
  // the root of the first sheet it meets (so that the faces of a large
  // sheet keep their short way to its root), or its own root. A tangled
  // sheet also takes the sheets of every face on the ring's edges, so that
  // none of them still counts an edge the new face took off its border.
  void join(TopFace* face, const std::vector<EdgeUse*>& ring) {
    TopFace* root = count_ != 0 ? roots_[0] : face;
    face->sheetUp = root;
    root->sheetBorder = static_cast<int32_t>(std::min<int64_t>(border_, INT32_MAX));
    for (size_t i = 1; i < count_; ++i) roots_[i]->sheetUp = root;
    if (!tangled_) return;
    for (const EdgeUse* use : ring) {
      for (auto c = TopRingCursor::aroundEdge(*use->edge); c.valid(); c.nextAroundEdge()) {
        TopFace* other = sheetRoot(topFaceOfUse(c.link()));
        if (other != nullptr && other != root) other->sheetUp = root;
      }
    }
  }

 private:
  static constexpr size_t kFew = 16;
  TopFace* few_[kFew];
  std::vector<TopFace*> many_;
  TopFace** roots_ = few_;
  size_t count_ = 0;
  bool tangled_ = false;
  int64_t border_ = -1;
};

}  // namespace

Link* findLink(TopVertex* vertex, TopEdge* edge, FaceUse* use) {
  Link* found = nullptr;
  if (use == nullptr) return nullptr;
  for (Loop* loop : use->loops) {
    Link* l = loop->firstLink;
    do {
      const bool onEdge = edge == nullptr ? l->edgeUse == nullptr : topEdgeOfUse(l) == edge;
      if (onEdge && topVertexOfUse(l) == vertex) found = l;
      l = l->loopNext;
    } while (l != loop->firstLink);
  }
  return found;
}

void makeSpliceLinks(const Link* a, const Link* b, std::unique_ptr<Link> (&made)[2]) {
  const size_t needed =
      a == b ? (a->edgeUse != nullptr) + 1 : (a->edgeUse != nullptr) + (b->edgeUse != nullptr);
  for (size_t i = 0; i < needed; ++i) made[i].reset(new Link);
}

void spliceLinks(Link* a, Link* b, Link*& p, Link*& r) {
  std::unique_ptr<Link> made[2];
  makeSpliceLinks(a, b, made);
  spliceLinks(a, b, p, r, made);
}

void spliceLinks(Link* a, Link* b, Link*& p, Link*& r, std::unique_ptr<Link> (&made)[2]) {
  size_t taken = 0;
  auto fresh = [&] { return made[taken++].release(); };
  if (a == b) {
    Link* q = a->edgeUse == nullptr ? a : fresh();
    r = fresh();
    diskSplice(q, r);
    p = q;
    edgeSplice(a, q);
    return;
  }
  p = a->edgeUse == nullptr ? a : fresh();
  Link* q = b->edgeUse == nullptr ? b : fresh();
  loopSplice(p, q);
  edgeSplice(a, p);
  edgeSplice(b, q);
  r = q;
}

void adoptLoopUses(Loop* loop, Shell* shell) {
  bool added = false;
  Link* l = loop->firstLink;
  do {
    EdgeUse* edgeUse = l->edgeUse;
    if (edgeUse != nullptr && edgeUse->shell == nullptr) {
      edgeUse->shell = shell;
      added |= shell->edgeUses.insert(edgeUse);
    }
    VertexUse* vertexUse = topVertexUseOfUse(l);
    if (vertexUse->shell == nullptr) {
      vertexUse->shell = shell;
      added |= shell->vertexUses.insert(vertexUse);
    }
    l = l->loopNext;
  } while (l != loop->firstLink);
  if (added) shell->dropBounds();
}

namespace {

// The bounds m_f takes from the ring's vertices: their shells, each once,
// the disks the vertices hold and the uses the shells hold.
struct RingShells {
  OrderedSet<Shell> shells;
  size_t disks = 0;
  size_t edgeUses = 0;
  size_t vertexUses = 0;
  size_t faceUses = 0;

  explicit RingShells(const OrderedSet<TopVertex>& vertices) {
    for (TopVertex* vertex : vertices.items()) {
      for (VertexUse* use : vertex->uses) {
        disks += static_cast<size_t>(use->disks.count());
        if (use->shell != nullptr && shells.insert(use->shell)) {
          edgeUses += use->shell->edgeUses.size();
          vertexUses += use->shell->vertexUses.size();
          faceUses += use->shell->faceUses.size();
        }
      }
    }
  }
};

// m_f in two parts: a plan that makes everything the face needs and may
// throw with the model as it was, and a commit that cannot fail after its
// first change.
class FaceMake {
 public:
  // Whether m_f refuses the ring from start: one that does not close, or
  // that passes between vertex uses (logged). Lists the ring's vertices,
  // each once.
  static bool refuses(const TopVertex* start, const std::vector<EdgeUse*>& ring,
                      OrderedSet<TopVertex>& vertices);

  // The plan for a ring m_f does not refuse, whose vertices are vertices:
  // what the sheets tell of the face, then the records, list nodes and
  // scratch of the steps, the face, and room in the shells' sets, in the
  // face's edge index and, for a face that may close off a volume, for the
  // search that tells and the shell it makes.
  FaceMake(TopModel& model, TopVertex* start, const std::vector<EdgeUse*>& ring,
           const std::vector<int>& sides, const OrderedSet<TopVertex>& vertices);
  FaceMake(const FaceMake&) = delete;
  FaceMake& operator=(const FaceMake&) = delete;

  // Makes the face, as m_f answers it; once only.
  void commit(TopFace*& face, TopRegion*& region, std::vector<Disk*>& hangingDisks);

 private:
  // The steps of the plan: whether the ring walks an edge twice, the sheet
  // the face joins and whether it may close off a volume; then the room.
  void planSheets();
  void makeRoom(const OrderedSet<TopVertex>& vertices);
  // The steps of commit, in order: the ring's edge uses split where the
  // face needs uses of its own; the corners paired and their disk rings
  // joined; each ring given one disk; the face added with its loops; the
  // disks left without a corner placed; the face's uses put in its shell,
  // or the volume it closes off given a shell and a region.
  void splitEdges();
  void joinCorners();
  void adoptDisks();
  TopFace* addFace();
  void placeLeftDisks();
  TopRegion* placeUses(Shell* shell);

  TopModel& model_;
  TopVertex* const start_;
  const std::vector<EdgeUse*>& ring_;
  const std::vector<int>& sides_;
  const size_t positions_;
  OperatorRoom& room_;
  // Set by planSheets.
  std::optional<SheetJoin> sheet_;
  bool closes_ = false;
  // Only an edge use the ring lists twice is met again on the walk.
  bool repeats_ = false;
  // The hanging disks are listed in the thread's own list, handed to the
  // caller at the end, so that a caller's empty list costs nothing when
  // none hang (nearly always).
  std::vector<Disk*>& hanging_;
  OrderedSet<VertexUse> touched_;
  OrderedSet<Disk> inUse_;
  OrderedSet<Disk> collected_;
  WalkSeen seen_;
  // The positions of the ring as walked: a face has a few edges, so they
  // live here unless the ring is long.
  static constexpr size_t kFew = 16;
  Step shortWalk_[kFew];
  std::vector<Step> longWalk_;
  // The corners' disk splices, for a ring of a few edges: the rings they
  // join whole are given their disk without a walk of the part that keeps
  // it.
  CornerJoin joinList_[kFew];
  bool joinsNoted_ = false;
  MadeEntity<TopFace> madeFace_;
  std::optional<KeyedRTree<TopEdge*>::Room> indexRoom_;
  // Set by splitEdges: the walk, the vertex it ends at and whether it met
  // an edge use again.
  std::span<Step> walk_;
  TopVertex* walkEnd_ = nullptr;
  bool walkedTwice_ = false;
  // Set by joinCorners: the splices, known when the ring walks no edge
  // twice (else every ring is walked).
  std::span<CornerJoin> joins_;
  bool joinsKnown_ = false;
  // Set by addFace: the first corner, its mate, and the face's loops and
  // uses.
  Link* first_ = nullptr;
  Link* firstMate_ = nullptr;
  Loop* loop0_ = nullptr;
  Loop* loop1_ = nullptr;
  FaceUse* use0_ = nullptr;
  FaceUse* use1_ = nullptr;
};

bool FaceMake::refuses(const TopVertex* start, const std::vector<EdgeUse*>& ring,
                       OrderedSet<TopVertex>& vertices) {
  vertices.reserve(ring.size());
  const RingCheck check = checkRing(start, ring, vertices);
  if (check == kRingOpen) {
    DebugMessage("Ring does not close in m_f").log();
    return true;
  }
  if (check == kRingCrossesUses) {
    DebugMessage("Ring passes between vertex uses in m_f").log();
    return true;
  }
  return false;
}

FaceMake::FaceMake(TopModel& model, TopVertex* start, const std::vector<EdgeUse*>& ring,
                   const std::vector<int>& sides, const OrderedSet<TopVertex>& vertices)
    : model_(model),
      start_(start),
      ring_(ring),
      sides_(sides),
      positions_(ring.size()),
      room_(operatorRoom()),
      hanging_(room_.hangingDisks),
      seen_(ring.size()) {
  planSheets();
  makeRoom(vertices);
}

void FaceMake::planSheets() {
  // Asked of a short ring always (the walk needs no table of the edge uses
  // it met when no edge comes twice), of a long one for the sheets only.
  const bool edgeTwice = (positions_ <= kShortRing || model_.sheetsKept) && walksAnEdgeTwice(ring_);
  if (model_.sheetsKept) sheet_.emplace(ring_, edgeTwice);
  closes_ = !(sheet_ && sheet_->keepsABorder()) && !passesAWireEdgeOnce(ring_);
  repeats_ = positions_ > kShortRing || edgeTwice;
}

void FaceMake::makeRoom(const OrderedSet<TopVertex>& vertices) {
  // Everything the steps of commit may make is made first, so that after
  // the walk's first splice nothing can fail. The counts are bounds taken
  // from the ring: each position walked makes at most two links and an
  // edge use, and gives at most two disk rings a disk (each with a vertex
  // use) and cuts one ring off its vertex use; the disks left without a
  // corner of the face, each moved once, are at most those the ring's
  // vertices hold and those made. The splices join and cut only the disk
  // rings that hold a link of the ring's edge uses, two a position, each
  // with one disk: the disks the corners' walks collect are at most those
  // and the ones made.
  const size_t positions = positions_;
  RecordReserve& records = room_.records;
  RingShells around(vertices);
  const size_t leftOut = around.disks + 2 * positions;
  const size_t collectable = std::min(around.disks, 2 * positions) + 2 * positions;
  const size_t madeVertexUses = 3 * positions + leftOut;
  records.fill<Link>(2 * positions);
  records.fill<EdgeUse>(positions);
  records.fill<Disk>(2 * positions);
  records.fill<VertexUse>(madeVertexUses);
  records.fill<Loop>(2);
  records.fill<FaceUse>(2);
  // Two per adopted ring and cut one, two per disk left out, two loops, the
  // face and, with a region, its shell and the region.
  records.fillNodes(6 * positions + 2 * leftOut + 5);
  hanging_.clear();
  if (hanging_.capacity() < leftOut) hanging_.reserve(leftOut);
  touched_.reserve(positions);
  inUse_.reserve(2 * positions);
  collected_.reserve(collectable);
  if (positions > std::size(shortWalk_)) longWalk_.resize(positions);
  joinsNoted_ = positions <= std::size(joinList_) && !room_.generalCornerWalks;
  // The face's shell takes the new edge uses, the vertex uses made on its
  // loops and its face uses; which shell of the ring's vertices it is shows
  // only once the corners are joined.
  for (Shell* shell : around.shells.items()) {
    shell->edgeUses.makeRoom(positions);
    shell->vertexUses.makeRoom(3 * positions);
    shell->faceUses.makeRoom(2);
  }
  madeFace_ = makeOwnedEntity<TopFace>(model_);
  size_t curved = 0;
  for (const EdgeUse* e : ring_) curved += e->edge->pcurves.empty() ? 0 : 1;
  if (curved != 0) indexRoom_.emplace().add(madeFace_->edgeIndex, curved);
  if (closes_) {
    makeApartRoom(2 * (around.edgeUses + positions) + around.vertexUses,
                  around.edgeUses + positions, around.vertexUses + madeVertexUses,
                  around.faceUses + 2);
    records.fill<TopRegion>(1);
    makeEntityRoom<TopRegion>(model_);
  }
}

void FaceMake::commit(TopFace*& face, TopRegion*& region, std::vector<Disk*>& hangingDisks) {
  splitEdges();
  joinCorners();
  // The face's shell: that of its first corner once the corners are joined,
  // before the disks change hands.
  Shell* shell = topShellOfUse(walk_.front().corner);
  adoptDisks();
  face = addFace();
  placeLeftDisks();
  region = placeUses(shell);
  if (!hanging_.empty()) hangingDisks.swap(hanging_);
  room_.records.trim();
}

void FaceMake::splitEdges() {
  RecordReserve& records = room_.records;
  const std::vector<EdgeUse*>& ring = ring_;
  const std::vector<int>& sides = sides_;
  const size_t positions = positions_;
  const bool repeats = repeats_;
  Step* const walked = longWalk_.empty() ? shortWalk_ : longWalk_.data();
  size_t walkedCount = 0;
  TopVertex* v = start_;
  bool walkedTwice = false;

  // An edge that already bounds a face, or is walked a second time, gets a
  // new use for the new face.
  for (size_t i = 0; i < positions; ++i) {
    EdgeUse* e = ring[i];
    ++e->edge->sheetFaces;
    const int side = i < sides.size() ? sides[i] : 0;
    const bool free = e->link1->isLoneEnd();
    EdgeUse** recorded = repeats ? seen_.find(e) : nullptr;
    const bool found = recorded != nullptr;
    walkedTwice |= found;
    EdgeUse* key = e;
    if (found && !free && side == 0) e = *recorded;
    Link* a = e->linkAt(v);
    // a stays e's link at v: it keeps its place as link1 or link2 below.
    walked[walkedCount++] = Step{e, a, nullptr, v};
    Link* b = a->diskNext->loopNext;
    if (!free || found) {
      auto* w = records.make<Link>();
      auto* c = records.make<Link>();
      loopSplice(w, c);
      diskSplice(a, w);
      diskSplice(b, c);
      w->disk = a->disk;
      c->disk = b->disk;
      auto* d = records.make<EdgeUse>();
      if (e->link1 == a) {
        e->setLinks(a, c);
        d->setLinks(w, b);
      } else {
        e->setLinks(c, a);
        d->setLinks(b, w);
      }
      e->edge->setFirstUse(d);
      if (found)
        seen_.erase(key);
      else if (repeats)
        seen_.add(e, d);
    } else if (repeats) {
      seen_.add(e, e);
    }
    v = topVertexOfUse(b);
  }
  walk_ = std::span<Step>(walked, walkedCount);
  walkEnd_ = v;
  walkedTwice_ = walkedTwice;
}

void FaceMake::joinCorners() {
  // Each corner pairs with the corner of the other side and the rings of
  // consecutive edge uses are joined there. The corner at each step's
  // vertex is the previous edge use's link there; the splices change no
  // link's disk, so the corners and vertices found here are the ones the
  // steps after work on.
  const std::span<Step> walk = walk_;
  EdgeUse* u = walk.back().use;
  if (!walkedTwice_) {
    const bool noted = joinsNoted_;
    size_t i = 0;
    for (Step& step : walk) {
      Link* c = u->linkAt(step.vertex);
      Link* w = step.start->diskNext;
      step.corner = c;
      pairMates(c, w);
      // edgeSplice(c, w), its disk splice noted.
      Link* A = c->loopNext;
      Link* B = w->loopNext;
      loopSplice(c, w);
      Link* x = A->diskNext->loopNext;
      Link* y = B->diskNext->loopNext;
      if (noted) joinList_[i++] = CornerJoin{x, y, x->disk, y->disk, false};
      diskSplice(x, y);
      u = step.use;
    }
    if (noted) {
      joins_ = std::span<CornerJoin>(joinList_, i);
      markCleanJoins(joins_);
      joinsKnown_ = true;
    }
    return;
  }
  // An edge walked twice took new links on its second pass, so what the
  // first pass recorded is stale: each corner is found from the links as
  // they are, and once all are joined, found again for the steps after.
  TopVertex* v = walkEnd_;
  for (const Step& step : walk) {
    Link* c = u->linkAt(v);
    Link* w = step.use->linkAt(v)->diskNext;
    v = topVertexOfUse(w->loopNext->diskNext);
    pairMates(c, w);
    edgeSplice(c, w);
    u = step.use;
  }
  u = walk.back().use;
  for (Step& step : walk) {
    Link* p = u->linkAt(v);
    step.corner = p;
    step.vertex = topVertexOfUse(p);
    v = topVertexOfUse(p->loopNext);
    u = step.use;
  }
}

void FaceMake::adoptDisks() {
  // The corners' disk rings were cut and joined; every ring gets one disk,
  // a ring cut off its vertex use gets a vertex use of its own.
  RecordReserve& records = room_.records;
  const std::span<Step> walk = walk_;
  const std::span<CornerJoin> joins = joins_;
  const bool joinsKnown = joinsKnown_;
  for (size_t at = 0; at < walk.size(); ++at) {
    const Step& step = walk[at];
    Link* p = step.corner;
    Link* j = p->mate;
    TopVertex* vertex = step.vertex;
    touched_.insert(topVertexUseOfUse(p));
    Disk* pDisk = p->disk;
    Disk* jDisk = j->disk;
    // When j lies on p's ring, the ring is p's disk's already and only
    // starts again from j.
    bool oneRing = false;
    Disk* disk = joinsKnown ? adoptJoinedCorner(p, j, oneRing, joins, at, collected_) : nullptr;
    if (disk == nullptr) disk = adoptCorner(p, vertex, j, oneRing, collected_, records);
    inUse_.insert(disk);
    if (oneRing) {
      disk->firstLink = j;
    } else {
      bool unused = false;
      Disk* jOwn =
          joinsKnown ? adoptJoinedCorner(j, nullptr, unused, joins, at, collected_) : nullptr;
      if (jOwn == nullptr) jOwn = adoptCorner(j, vertex, nullptr, unused, collected_, records);
      inUse_.insert(jOwn);
    }
    if (!oneRing && topVertexUseOfUse(p) == topVertexUseOfUse(j)) {
      VertexUse* shared = topVertexUseOfUse(p);
      Disk* moved = p->disk;
      shared->removeDisk(moved);
      giveOwnVertexUse(vertex, moved, records);
    } else if (oneRing && pDisk == jDisk) {
      closes_ = false;
    }
  }
  for (Disk* disk : collected_.items()) {
    if (inUse_.contains(disk)) continue;
    disk->vertexUse->removeDisk(disk);
    delete disk;
  }
}

TopFace* FaceMake::addFace() {
  RecordReserve& records = room_.records;
  Link* k = walk_.front().corner;
  Link* w = k->mate;
  first_ = k;
  firstMate_ = w;
  loop0_ = records.make<Loop>();
  loop0_->setFirstLink(k);
  use0_ = records.make<FaceUse>();
  TopList<Loop>::Spare loopNode0;
  records.node<Loop>(loopNode0);
  use0_->addLoop(loop0_, loopNode0);
  loop1_ = records.make<Loop>();
  loop1_->setFirstLink(w);
  use1_ = records.make<FaceUse>();
  TopList<Loop>::Spare loopNode1;
  records.node<Loop>(loopNode1);
  use1_->addLoop(loop1_, loopNode1);
  TopFace* made = madeFace_.release();
  made->setUses(use0_, use1_);
  // syncLoopEdges on a face whose index is still empty: an edge without
  // parameter-space curves is never indexed, so only edges with some are
  // looked at.
  for (Link* l = k;;) {
    if (l->edgeUse != nullptr && !l->edgeUse->edge->pcurves.empty())
      made->syncEdge(l->edgeUse->edge);
    l = l->loopNext;
    if (l == k) break;
  }
  TopList<TopFace>::Spare faceNode;
  records.node<TopFace>(faceNode);
  model_.addFace(made, faceNode);
  if (sheet_) sheet_->join(made, ring_);
  return made;
}

void FaceMake::placeLeftDisks() {
  // Disks left without a corner of the new face: they stay with the one
  // vertex use of their vertex that touches the face, or hang in a vertex
  // use of their own for the caller to place. Whether a disk touches the
  // face does not change as others move, so each one is asked where it is
  // met.
  RecordReserve& records = room_.records;
  const Loop* loop0 = loop0_;
  const Loop* loop1 = loop1_;
  for (VertexUse* n : touched_.items()) {
    bool anyOut = false;
    for (Disk* disk : n->disks) {
      if (!diskTouchesLoops(disk, loop0, loop1)) {
        anyOut = true;
        break;
      }
    }
    if (!anyOut) continue;
    VertexUse* r = nullptr;
    int touching = 0;
    for (VertexUse* other : n->vertex->uses) {
      for (Disk* disk : other->disks) {
        if (diskTouchesLoops(disk, loop0, loop1)) {
          r = other;
          ++touching;
          break;
        }
      }
    }
    if (touching != 1) r = nullptr;
    if (r == n) continue;
    for (auto at = n->disks.begin(); at != n->disks.end();) {
      Disk* disk = *at;
      // On before the disk may leave the list.
      ++at;
      if (diskTouchesLoops(disk, loop0, loop1)) continue;
      n->removeDisk(disk);
      TopList<Disk>::Spare diskNode;
      records.node<Disk>(diskNode);
      if (r == nullptr) {
        auto* use = records.make<VertexUse>();
        TopList<VertexUse>::Spare useNode;
        records.node<VertexUse>(useNode);
        n->vertex->addUse(use, useNode);
        use->addDisk(disk, diskNode);
        hanging_.push_back(disk);
      } else {
        r->addDisk(disk, diskNode);
      }
    }
  }
}

TopRegion* FaceMake::placeUses(Shell* shell) {
  // The shells' sets have room for the new uses (made by the plan), so the
  // face's uses go in as the loops' do, without a check for room each.
  RecordReserve& records = room_.records;
  use0_->shell = shell;
  shell->faceUses.insert(use0_);
  shell->dropBounds();
  Shell* inner = closes_ ? shellApart(first_, firstMate_) : nullptr;
  if (inner == nullptr) {
    adoptLoopUses(loop0_, shell);
    adoptLoopUses(loop1_, shell);
    use1_->shell = shell;
    shell->faceUses.insert(use1_);
    return nullptr;
  }
  adoptLoopUses(loop0_, shell);
  auto* enclosed = makeEntity<TopRegion>(model_, [&records] { return records.make<TopRegion>(); });
  TopList<Shell>::Spare shellNode;
  records.node<Shell>(shellNode);
  enclosed->addShell(inner, shellNode);
  TopList<TopRegion>::Spare regionNode;
  records.node<TopRegion>(regionNode);
  model_.addRegion(enclosed, regionNode);
  return enclosed;
}

}  // namespace

int TopModel::m_f(TopVertex* start, const std::vector<EdgeUse*>& ring,
                  const std::vector<int>& sides, TopFace*& face, TopRegion*& region,
                  std::vector<Disk*>& hangingDisks) {
  face = nullptr;
  region = nullptr;
  hangingDisks.clear();
  // The ring's vertices, each once: every vertex of the ring is reached.
  OrderedSet<TopVertex> vertices;
  if (FaceMake::refuses(start, ring, vertices)) return 1;
  FaceMake make(*this, start, ring, sides, vertices);
  make.commit(face, region, hangingDisks);
  return 0;
}

int TopModel::mm_e(TopVertex* vertexA, TopEdge* edgeA, TopVertex* vertexB, TopEdge* edgeB,
                   TopFace* face, TopEdge*& edge, TopFace*& newFace) {
  edge = nullptr;
  newFace = nullptr;
  if (face == nullptr || face->front == nullptr || face->back == nullptr) return 1;
  Link* la = findLink(vertexA, edgeA, face->front);
  Link* lb = findLink(vertexB, edgeB, face->front);
  if (!canCross(la, lb, face)) return 1;
  edgeAcross(*this, la, lb, face, edge, newFace);
  return 0;
}

bool canCross(const Link* la, const Link* lb, const TopFace* face) {
  auto onSide = [](const Link* l, const FaceUse* use) {
    return l != nullptr && l->loop != nullptr && l->loop->faceUse == use;
  };
  if (!onSide(la, face->front) || !onSide(lb, face->front) || !onSide(la->mate, face->back) ||
      !onSide(lb->mate, face->back)) {
    DebugMessage("Link not found in mm_e").log();
    return false;
  }
  // One side splitting while the other joins would leave a face use
  // without its partner.
  if ((la->loop == lb->loop) != (la->mate->loop == lb->mate->loop)) {
    DebugMessage("Sides disagree in mm_e").log();
    return false;
  }
  return true;
}

void edgeAcross(TopModel& model, Link* la, Link* lb, TopFace* face, TopEdge*& edge,
                TopFace*& newFace) {
  model.sheetsKept = false;
  edge = nullptr;
  newFace = nullptr;
  Link* ma = la->mate;
  Link* mb = lb->mate;
  // Both sides split (the corners share a loop) or both join.
  const bool split = la->loop == lb->loop;
  Shell* shell0 = face->front->shell;
  Shell* shell1 = face->back->shell;

  Loop* loopA = la->loop;
  Loop* loopB = lb->loop;
  Loop* mateLoopA = ma->loop;
  Loop* mateLoopB = mb->loop;
  // Every record, node and room first: after the first splice nothing can
  // fail. Joined loops: only the links of the second one change loop, so
  // that joining a small loop to a large one costs the small one; side 0's
  // splices leave side 1's loop rings as they are.
  std::vector<Link*> joined;
  std::vector<Link*> mateJoined;
  if (!split) {
    ringOf(loopB, joined);
    ringOf(mateLoopB, mateJoined);
  }
  std::unique_ptr<Link> links0[2];
  std::unique_ptr<Link> links1[2];
  makeSpliceLinks(la, lb, links0);
  makeSpliceLinks(mb, ma, links1);
  std::unique_ptr<EdgeUse> e0(new EdgeUse);
  std::unique_ptr<EdgeUse> e1(new EdgeUse);
  MadeEntity<TopEdge> madeEdge = makeOwnedEntity<TopEdge>(model);
  std::unique_ptr<Loop> loop0;
  std::unique_ptr<Loop> loop1;
  std::unique_ptr<FaceUse> use0;
  std::unique_ptr<FaceUse> use1;
  MadeEntity<TopFace> madeFace(nullptr, UnmakeEntity<TopFace>{&model});
  TopList<TopFace>::Spare faceNode;
  if (split) {
    loop0.reset(new Loop);
    loop1.reset(new Loop);
    use0.reset(new FaceUse);
    use1.reset(new FaceUse);
    use0->addLoop(loop0.get());
    use1->addLoop(loop1.get());
    madeFace = makeOwnedEntity<TopFace>(model);
    madeFace->setSurface(face->getSurface());
    faceNode.make();
  }
  TopList<TopEdge>::Spare edgeNode;
  edgeNode.make();
  // The split-off loop takes the links from lb's successor round to la:
  // their edges leave the face's index for the new face's.
  KeyedRTree<TopEdge*>::Room indexRoom;
  if (split) {
    const size_t edits = indexEdits(lb->loopNext, la, face);
    indexRoom.add(face->edgeIndex, edits);
    indexRoom.add(madeFace->edgeIndex, edits);
  }
  const size_t newUses = shell0 == shell1 ? 2 : 1;
  shell0->edgeUses.makeRoom(newUses);
  shell1->edgeUses.makeRoom(newUses);
  if (split) {
    shell0->faceUses.makeRoom(newUses);
    shell1->faceUses.makeRoom(newUses);
  }

  Link* p = nullptr;
  Link* r = nullptr;
  spliceLinks(la, lb, p, r, links0);
  Loop* splitOff = nullptr;
  if (split) {
    splitOff = loop0.release();
    splitOff->setFirstLink(r);
    loopA->setFirstLink(p);
    shell0->addFaceUse(use0.get(), false);
  } else {
    loopB->faceUse->removeLoop(loopB);
    delete loopB;
    joinInto(loopA, la, joined, p, r);
  }
  p->disk = la->disk;
  r->disk = lb->disk;
  e0->setLinks(p, r);
  shell0->addEdgeUse(e0.get(), false);

  Link* p1 = nullptr;
  Link* r1 = nullptr;
  spliceLinks(mb, ma, p1, r1, links1);
  if (split) {
    loop1.release()->setFirstLink(r1);
    mateLoopA->setFirstLink(p1);
    shell1->addFaceUse(use1.get(), false);
    madeFace->setUses(use0.release(), use1.release());
    newFace = madeFace.release();
  } else {
    mateLoopB->faceUse->removeLoop(mateLoopB);
    delete mateLoopB;
    joinInto(mateLoopA, ma, mateJoined, p1, r1);
  }
  p1->disk = mb->disk;
  r1->disk = ma->disk;
  e1->setLinks(r1, p1);
  shell1->addEdgeUse(e1.get(), false);

  pairMates(p->diskNext, r1);
  pairMates(r1->diskNext, p);
  pairMates(r->diskNext, p1);
  pairMates(p1->diskNext, r);

  TopEdge* made = madeEdge.release();
  made->setFirstUse(e0.release());
  made->setFirstUse(e1.release());
  edge = made;
  // The split-off loop's edges leave the face for the new one, which is
  // reported once its boundary and index are whole. The new edge has no
  // parameter-space curve yet, so no index can hold it.
  if (newFace != nullptr) {
    newFace->syncLoopEdges(splitOff);
    face->syncLoopEdges(splitOff);
    model.addFace(newFace, faceNode);
  }
  model.addEdge(made, edgeNode);
}

}  // namespace nmt
