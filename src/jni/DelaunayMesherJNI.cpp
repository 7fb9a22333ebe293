/*
 * Triangulates a growing set of points and constraint edges with a Java object reached over JNI,
 * and lets C++ callers walk the resulting nodes and triangles. Adding input only appends to
 * vectors and empties the old output; asking for an iterator runs ensureOutput, which has
 * triangulate send the part not sent yet and fetch copy the result back. The iterators then read
 * the generator's own output vectors in place, with no further JNI calls. The looked-up classes
 * and the VM pointer are shared by the process behind atomics and a lock, while a generator's own
 * vectors and counters have no lock. installDelaunayMesher has to run first, since the factory
 * takes the VM from it.
 */
#include "jni/DelaunayMesherJNI.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace delaunay_mesher_jni_file {
namespace {

// The JNIEnv of the calling thread; a thread the VM does not know is attached
// for the life of this object. env() is null when neither works.
class ThreadEnv {
 public:
  explicit ThreadEnv(JavaVM* vm) : vm_(vm) {
    if (vm_ == nullptr) return;
    void* env = nullptr;
    const jint status = vm_->GetEnv(&env, JNI_VERSION_1_8);
    if (status == JNI_OK) {
      env_ = static_cast<JNIEnv*>(env);
    } else if (status == JNI_EDETACHED &&
               vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr) == JNI_OK) {
      // Only an attachment made here is undone in the destructor. A thread that was already
      // attached, such as one running Java code, must stay attached after this object ends.
      attached_ = true;
    } else {
      // A failed attach may have left something in env_, and callers test env() against null.
      env_ = nullptr;
    }
  }
  ~ThreadEnv() {
    if (attached_) vm_->DetachCurrentThread();
  }
  ThreadEnv(const ThreadEnv&) = delete;
  ThreadEnv& operator=(const ThreadEnv&) = delete;

  JNIEnv* env() const { return env_; }

 private:
  JavaVM* vm_;
  JNIEnv* env_ = nullptr;
  bool attached_ = false;
};

// Local references made inside its life are freed with it.
class LocalFrame {
 public:
  LocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {
    // A failed push leaves an OutOfMemoryError pending, which would forbid the JNI calls that
    // follow.
    if (!pushed_) env_->ExceptionClear();
  }
  ~LocalFrame() {
    // Null means that no reference is carried out of the frame, so whatever must outlive it has to
    // be a global reference or copied into C++ memory first.
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  bool pushed() const { return pushed_; }

 private:
  JNIEnv* env_;
  bool pushed_;
};

// True (and the exception cleared) when a Java exception is pending: a
// failed lookup or a mesher method that threw ends the operation, and no
// further JNI call may run with the exception pending.
bool failed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// The classes, methods and fields of the Java mesher, looked up once and kept
// for the life of the process (their global references are never deleted). A
// failed lookup is not kept: a later call looks again.
struct MesherClasses {
  // The three classes are global references, which also keep the method and field IDs valid: an ID
  // lasts only until its class is unloaded.
  jclass mesh = nullptr;
  jmethodID init = nullptr;
  jmethodID addPoints = nullptr;
  jmethodID addEdges = nullptr;
  jmethodID triangulateConvexHull = nullptr;
  jmethodID getOutput = nullptr;
  jclass info = nullptr;
  jfieldID points = nullptr;
  jfieldID triangles = nullptr;
  jclass point2d = nullptr;
  jfieldID x = nullptr;
  jfieldID y = nullptr;
};

// Guards the writing of foundClasses. Readers that see classesFound set use the struct without the
// lock, so it must not change after that.
std::mutex classesLock;
MesherClasses foundClasses;
std::atomic<bool> classesFound{false};

// Gives a global reference, usable on other threads and after the native call returns, or null
// when the class is missing or no reference could be made.
jclass globalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (failed(env) || local == nullptr) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

const MesherClasses* mesherClasses(JNIEnv* env) {
  if (classesFound.load(std::memory_order_acquire)) return &foundClasses;
  std::lock_guard<std::mutex> lock(classesLock);
  // Another thread may have finished the lookup while this one waited. Relaxed order is enough
  // because the mutex already orders the two.
  if (classesFound.load(std::memory_order_relaxed)) return &foundClasses;
  MesherClasses c;
  // Undoes a partial lookup: deletes the global references made so far and clears what may still
  // be pending, so that a retry starts fresh.
  auto release = [&] {
    for (jclass k : {c.mesh, c.info, c.point2d})
      if (k != nullptr) env->DeleteGlobalRef(k);
    failed(env);
    return nullptr;
  };
  c.mesh = globalClass(env, "quenvale/delaunay/Mesh");
  if (c.mesh == nullptr) return release();
  c.info = globalClass(env, "quenvale/delaunay/TriangulatorInfo");
  if (c.info == nullptr) return release();
  c.point2d = globalClass(env, "javax/vecmath/Point2d");
  if (c.point2d == nullptr) return release();
  // Each lookup is checked before the next JNI call.
  auto method = [&](jmethodID& id, const char* name, const char* signature) {
    id = env->GetMethodID(c.mesh, name, signature);
    return !failed(env) && id != nullptr;
  };
  auto field = [&](jfieldID& id, jclass owner, const char* name, const char* signature) {
    id = env->GetFieldID(owner, name, signature);
    return !failed(env) && id != nullptr;
  };
  // The chain stops at the first lookup that fails, so a missing name is followed by no other
  // lookup.
  if (!method(c.init, "<init>", "()V") || !method(c.addPoints, "addPoints", "([D)V") ||
      !method(c.addEdges, "addEdges", "([I)V") ||
      !method(c.triangulateConvexHull, "triangulateConvexHull", "(I)Z") ||
      !method(c.getOutput, "getOutput", "()Lquenvale/delaunay/TriangulatorInfo;") ||
      !field(c.points, c.info, "points", "[Ljavax/vecmath/Point2d;") ||
      !field(c.triangles, c.info, "triangles", "[I") || !field(c.x, c.point2d, "x", "D") ||
      !field(c.y, c.point2d, "y", "D"))
    return release();
  // The struct is filled before the flag is stored with release order; a thread whose acquire load
  // sees the flag therefore sees every ID as well.
  foundClasses = c;
  classesFound.store(true, std::memory_order_release);
  return &foundClasses;
}

std::atomic<JavaVM*> installedVm{nullptr};

std::unique_ptr<SurfaceGenerator> makeDelaunayMesher() {
  return std::make_unique<DelaunayMesherJNI>(installedVm.load(std::memory_order_acquire));
}

// Stands on node 0 from the start, so a caller reads before its first next(). With 3 nodes, next()
// answers true, true, false. It refers to the generator, which must outlive it, and reading x() or
// y() past the end throws std::out_of_range.
class NodeIter final : public NodeIter2D {
 public:
  explicit NodeIter(const DelaunayMesherJNI& mesher) : mesher_(mesher) {}
  bool next() override {
    ++at_;
    return hasMore();
  }
  void reset() override { at_ = 0; }
  int count() const override { return static_cast<int>(mesher_.outputPoints().size()); }
  bool hasMore() const override { return at_ < count(); }
  int index() const override { return at_; }
  double x() const override { return mesher_.outputPoints().at(static_cast<size_t>(at_)).x; }
  double y() const override { return mesher_.outputPoints().at(static_cast<size_t>(at_)).y; }

 private:
  const DelaunayMesherJNI& mesher_;
  int at_ = 0;
};

// Walks the triangles in the same manner, but fixes its count when made: 12 indices give 4
// triangles. Make a new one after the input changes, because adding a point or edge empties the
// vectors it reads.
class ElemIter final : public ElemIter2D {
 public:
  explicit ElemIter(const DelaunayMesherJNI& mesher)
      : mesher_(mesher), count_(static_cast<int>(mesher.outputTriangles().size() / 3)) {}
  bool next() override {
    ++at_;
    return hasMore();
  }
  void reset() override { at_ = 0; }
  bool hasMore() const override { return at_ < count_; }
  int index() const override { return at_; }
  int count() const override { return count_; }
  // Corners are numbered from 1. For the triangle at position 2, corner 3 is read from index 3 * 2
  // + 2 = 8.
  int node(int k) const override {
    if (k < 1 || k > 3) return -1;
    return mesher_.outputTriangles().at(3 * static_cast<size_t>(at_) + static_cast<size_t>(k - 1));
  }
  double nodeX(int k) const override { return point(k).x; }
  double nodeY(int k) const override { return point(k).y; }
  // Answers 1 when it moved, or 0 for a position out of range, which leaves the current one as it
  // was.
  int set(int i) override {
    if (i < 0 || i >= count_) return 0;
    at_ = i;
    return 1;
  }

 private:
  const DelaunayMesherJNI::Point& point(int k) const {
    // A corner outside 1..3 makes node() answer -1, which becomes a huge size_t here, so at()
    // throws instead of reading before the vector.
    return mesher_.outputPoints().at(static_cast<size_t>(node(k)));
  }
  const DelaunayMesherJNI& mesher_;
  int count_;
  int at_ = 0;
};

}  // namespace
}  // namespace delaunay_mesher_jni_file

DelaunayMesherJNI::DelaunayMesherJNI(JavaVM* vm) : vm_(vm) {}

DelaunayMesherJNI::~DelaunayMesherJNI() {
  using namespace delaunay_mesher_jni_file;
  if (mesher_ == nullptr) return;
  ThreadEnv thread(vm_);
  if (thread.env() != nullptr) thread.env()->DeleteGlobalRef(mesher_);
}

// Returns the zero-based index of the new point, the number that addEdge expects. The old output
// is emptied at once, because it no longer matches the input.
int DelaunayMesherJNI::addPoint(double x, double y) {
  inputChanged_ = true;
  outputPoints_.clear();
  outputTriangles_.clear();
  points_.push_back({x, y});
  return static_cast<int>(points_.size()) - 1;
}

// The indices are stored as given, with no check against the number of points.
int DelaunayMesherJNI::addEdge(int a, int b) {
  inputChanged_ = true;
  outputPoints_.clear();
  outputTriangles_.clear();
  edges_.push_back(a);
  edges_.push_back(b);
  return 1;
}

// With both counters back at zero, the next triangulate creates a new Java object and sends every
// point and edge from the beginning.
void DelaunayMesherJNI::dropJavaMesher(JNIEnv* env) {
  using namespace delaunay_mesher_jni_file;
  if (mesher_ != nullptr) env->DeleteGlobalRef(mesher_);
  mesher_ = nullptr;
  sentPoints_ = 0;
  sentEdges_ = 0;
}

int DelaunayMesherJNI::triangulate() {
  using namespace delaunay_mesher_jni_file;
  // Nothing new to send. A generator without input also ends here, with no Java object made.
  if (sentPoints_ == points_.size() && sentEdges_ == edges_.size()) return 1;
  ThreadEnv thread(vm_);
  JNIEnv* env = thread.env();
  if (env == nullptr) return 0;
  const MesherClasses* classes = mesherClasses(env);
  if (classes == nullptr) return 0;
  // Declared after the ThreadEnv, so it is popped before the thread may be detached.
  LocalFrame frame(env, 8);
  if (!frame.pushed()) return 0;
  if (mesher_ == nullptr) {
    jobject local = env->NewObject(classes->mesh, classes->init);
    if (failed(env) || local == nullptr) return 0;
    // The local reference dies with the frame, while the mesher is used again by later calls,
    // possibly on other threads.
    mesher_ = env->NewGlobalRef(local);
    if (mesher_ == nullptr) return 0;
  }
  // The new points and edges, each in one call, then the triangulation.
  const size_t points = points_.size() - sentPoints_;
  // Counts indices, not edges: one new edge gives 2. The point count above is in points, so 5
  // points with 3 already sent leave 2, or 4 doubles.
  const size_t edges = edges_.size() - sentEdges_;
  // Java array lengths are signed 32-bit, so a larger batch throws before the casts below could
  // cut it short.
  if (2 * points > INT32_MAX || edges > INT32_MAX)
    throw std::length_error("too many contour points");
  jdoubleArray xy = env->NewDoubleArray(static_cast<jsize>(2 * points));
  // This return and those up to the first mesher call leave the sent counters alone, so the next
  // triangulate sends the same batch again.
  if (failed(env) || xy == nullptr) return 0;
  jintArray ab = env->NewIntArray(static_cast<jsize>(edges));
  if (failed(env) || ab == nullptr) return 0;
  // The copy below reads the points as a flat run of doubles, x then y: (1, 2) and (3, 4) go over
  // as 1, 2, 3, 4. Padding or another member in Point would break that.
  static_assert(sizeof(Point) == 2 * sizeof(jdouble));
  env->SetDoubleArrayRegion(xy, 0, static_cast<jsize>(2 * points),
                            reinterpret_cast<const jdouble*>(points_.data() + sentPoints_));
  if (failed(env)) return 0;
  env->SetIntArrayRegion(ab, 0, static_cast<jsize>(edges), edges_.data() + sentEdges_);
  if (failed(env)) return 0;
  env->CallVoidMethod(mesher_, classes->addPoints, xy);
  if (!failed(env)) env->CallVoidMethod(mesher_, classes->addEdges, ab);
  if (!failed(env)) env->CallBooleanMethod(mesher_, classes->triangulateConvexHull, jint{0});
  if (failed(env)) {
    // What the Java mesher holds now is unknown: start again with a new one.
    dropJavaMesher(env);
    return 0;
  }
  sentPoints_ = points_.size();
  sentEdges_ = edges_.size();
  return 1;
}

// Builds the result in local vectors and moves them in only at the end, so nodes and triangles
// always come from the same fetch.
bool DelaunayMesherJNI::fetch(JNIEnv* env) {
  using namespace delaunay_mesher_jni_file;
  const MesherClasses* classes = mesherClasses(env);
  if (classes == nullptr || mesher_ == nullptr) return false;
  LocalFrame frame(env, 8);
  if (!frame.pushed()) return false;
  jobject info = env->CallObjectMethod(mesher_, classes->getOutput);
  if (failed(env) || info == nullptr) return false;
  auto points = static_cast<jobjectArray>(env->GetObjectField(info, classes->points));
  auto triangles = static_cast<jintArray>(env->GetObjectField(info, classes->triangles));
  if (points == nullptr || triangles == nullptr) return false;
  const jsize nodeCount = env->GetArrayLength(points);
  const jsize indexCount = env->GetArrayLength(triangles);
  // Three indices make a triangle; ElemIter divides by 3 and relies on there being no remainder.
  if (indexCount % 3 != 0) return false;
  std::vector<Point> nodes;
  nodes.reserve(static_cast<size_t>(nodeCount));
  for (jsize i = 0; i < nodeCount; ++i) {
    jobject point = env->GetObjectArrayElement(points, i);
    if (failed(env) || point == nullptr) return false;
    nodes.push_back(
        {env->GetDoubleField(point, classes->x), env->GetDoubleField(point, classes->y)});
    // Each element read creates a local reference. Without this, they would pile up with the node
    // count, far past the 8 the frame reserves.
    env->DeleteLocalRef(point);
  }
  std::vector<int32_t> indices(static_cast<size_t>(indexCount));
  env->GetIntArrayRegion(triangles, 0, indexCount, indices.data());
  if (failed(env)) return false;
  outputPoints_ = std::move(nodes);
  outputTriangles_ = std::move(indices);
  return true;
}

// inputChanged_ is cleared only after a successful fetch, so a failure is tried again on the next
// call. If only the fetch failed, triangulate then finds nothing new to send and just the fetch is
// repeated.
bool DelaunayMesherJNI::ensureOutput() {
  using namespace delaunay_mesher_jni_file;
  if (!inputChanged_) return true;
  if (triangulate() == 0) return false;
  // The attachment that triangulate made ended with it, so the fetch needs its own.
  ThreadEnv thread(vm_);
  if (thread.env() == nullptr || !fetch(thread.env())) {
    outputPoints_.clear();
    outputTriangles_.clear();
    return false;
  }
  inputChanged_ = false;
  return true;
}

std::unique_ptr<NodeIter2D> DelaunayMesherJNI::newNodeIter() {
  using namespace delaunay_mesher_jni_file;
  // The answer can be ignored: after a failure the output is empty, and the caller gets an
  // iterator without nodes, not a null pointer.
  ensureOutput();
  return std::make_unique<NodeIter>(*this);
}

std::unique_ptr<ElemIter2D> DelaunayMesherJNI::newElemIter() {
  using namespace delaunay_mesher_jni_file;
  ensureOutput();
  return std::make_unique<ElemIter>(*this);
}

void installDelaunayMesher(JavaVM* vm) {
  using namespace delaunay_mesher_jni_file;
  // Stored before the factory is installed, so that a generator made by the factory finds the VM.
  installedVm.store(vm, std::memory_order_release);
  ThreadEnv thread(vm);
  // A failure here is not final, as the first triangulation looks the classes up again.
  if (thread.env() != nullptr) mesherClasses(thread.env());
  setSurfaceGeneratorFactory(&makeDelaunayMesher);
}
