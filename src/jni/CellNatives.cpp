// The natives of vandrile.legacy.grid.Cell, CellXYZ, ExtraCell and
// ConnectionEx, and of vandrile.legacy.Convert.

#include <jni.h>

#include <memory>
#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "grid/grid_Cell.h"
#include "grid/grid_ExtraCell.h"
#include "jni/GridPeers.h"
#include "jni/LibraryNatives.h"
#include "jni/NmtPeers.h"
#include "jni/OwnedPeer.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "objdb/AttributeSet.h"

namespace gridjni {

grid_Cell& cellArgument(JNIEnv* env, jobject cell, const char* method) {
  if (cell == nullptr) {
    const std::string text = std::string(method) + ": the cell is null";
    raise(env, "java/lang/NullPointerException", text.c_str());
  }
  for (const char* javaClass : {"vandrile/legacy/grid/Cell", "vandrile/legacy/grid/ExtraCell"}) {
    jclass type = env->FindClass(javaClass);
    if (type == nullptr) throw jniutil::PendingJavaException(javaClass);
    const bool is = env->IsInstanceOf(cell, type) == JNI_TRUE;
    env->DeleteLocalRef(type);
    if (!is) continue;
    auto* native = legacypeer::get<grid_Cell>(env, cell);
    if (native == nullptr) {
      const std::string text = std::string(method) + ": the cell object has no cell";
      raise(env, "java/lang/IllegalStateException", text.c_str());
    }
    return *native;
  }
  const std::string text = std::string(method) + ": the argument is not a cell";
  raise(env, "java/lang/IllegalArgumentException", text.c_str());
}

}  // namespace gridjni

namespace cell_natives {
namespace {

using gridjni::raise;

grid_Cell& cellOf(JNIEnv* env, jobject self) {
  auto* cell = legacypeer::get<grid_Cell>(env, self);
  if (cell == nullptr) raise(env, "java/lang/IllegalStateException", "the cell object has no cell");
  return *cell;
}

template <class C>
C& kindOf(JNIEnv* env, jobject self, const char* what) {
  auto* cell = dynamic_cast<C*>(&cellOf(env, self));
  if (cell == nullptr) {
    const std::string text = std::string("the cell is not ") + what;
    raise(env, "java/lang/IllegalStateException", text.c_str());
  }
  return *cell;
}

// Cell -----------------------------------------------------------------------

jint getId(JNIEnv* env, jobject self) {
  return cellOf(env, self).getId();
}
jdouble getX1(JNIEnv* env, jobject self) {
  return cellOf(env, self).getX1();
}
jdouble getX2(JNIEnv* env, jobject self) {
  return cellOf(env, self).getX2();
}
jdouble getX3(JNIEnv* env, jobject self) {
  return cellOf(env, self).getX3();
}
jdouble getVolume(JNIEnv* env, jobject self) {
  return cellOf(env, self).getVolume();
}
jobject getAttributes(JNIEnv* env, jobject self) {
  AttributeSet* set = cellOf(env, self).getAttributes();
  // The set lives with the cell in its grid or document: a view of the cell.
  return set == nullptr ? nullptr : paramjni::setViewOf(env, self, set);
}
// The cell takes a set that its Java object owns: the object becomes a view
// of the cell (stale when the grid is edited or goes, or the extra cell goes)
// and its delete frees nothing; the cell, its grid or its document frees the
// set. The set the cell owned before (every set of a grid made by jniCreate,
// the set a document made or read for its cell, a split's copy, one given
// here) is freed, and what Java read of it goes stale. A set that
// no Java object owns (a view of another cell's set, a document's material,
// a set read from another set) already has a holder that frees it: two
// holders would free it twice, so it is refused, as is a set given once
// already. Giving the cell the set it holds changes nothing.
void setAttributes(JNIEnv* env, jobject self, jobject set) {
  constexpr const char* kMethod = "Cell.setAttributes";
  grid_Cell& cell = cellOf(env, self);
  AttributeSet* given = paramjni::setObjectArgument(env, set, kMethod);
  if (given != nullptr && given == cell.getAttributes()) return;
  if (given != nullptr && !legacypeer::owns(env, set))
    raise(env, "java/lang/IllegalArgumentException",
          "Cell.setAttributes: the set belongs to another holder (a cell, a document or a set); "
          "give the cell a set of its own, such as a new set or a cloneAttributes() copy");
  // Java lets go of the set before the cell takes it, so that it never has
  // two owners.
  if (given != nullptr) legacypeer::handOver(env, set, legacypeer::handleOf(env, self));
  AttributeSet* released = cell.adoptAttributes(given);
  if (released != nullptr) {
    legacypeer::moved(released);
    delete released;
  }
}

// CellXYZ --------------------------------------------------------------------

jdouble getDX(JNIEnv* env, jobject self) {
  return kindOf<grid_CellXYZ>(env, self, "a box cell").getDX();
}
jdouble getDY(JNIEnv* env, jobject self) {
  return kindOf<grid_CellXYZ>(env, self, "a box cell").getDY();
}
jdouble getDZ(JNIEnv* env, jobject self) {
  return kindOf<grid_CellXYZ>(env, self, "a box cell").getDZ();
}

// ConnectionEx ---------------------------------------------------------------

grid_ConnectionEx& connectionOf(JNIEnv* env, jobject self) {
  auto* connection = legacypeer::get<grid_ConnectionEx>(env, self);
  if (connection == nullptr)
    raise(env, "java/lang/IllegalStateException", "the connection object has no connection");
  return *connection;
}

void connectionCreate(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::make_unique<grid_ConnectionEx>());
}

void connectionDestroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

void connectionInit(JNIEnv* env, jobject self, jint index, jobject first, jobject second,
                    jint orientation, jdouble area, jdouble d1, jdouble d2, jdouble betaX,
                    jdouble sigmaX) {
  grid_ConnectionEx& connection = connectionOf(env, self);
  grid_Cell& a = gridjni::cellArgument(env, first, "ConnectionEx.init");
  grid_Cell& b = gridjni::cellArgument(env, second, "ConnectionEx.init");
  connection.init(index, &a, &b, orientation, area, d1, d2, betaX, sigmaX);
}

jint getConnectionIndex(JNIEnv* env, jobject self) {
  return connectionOf(env, self).getConnectionIndex();
}

// The id of one of the connection's cells: the cell's while it lives, the id
// it had once it was deleted (its grid deleted, a document cleared); a
// connection not yet joined has none.
jint cellId(JNIEnv* env, const grid_ConnectionEx& connection, int end) {
  if (!connection.isJoined(end))
    raise(env, "java/lang/IllegalStateException", "the connection joins no cells yet");
  return connection.endId(end);
}
jint getId1(JNIEnv* env, jobject self) {
  return cellId(env, connectionOf(env, self), 0);
}
jint getId2(JNIEnv* env, jobject self) {
  return cellId(env, connectionOf(env, self), 1);
}
jint getOrientation(JNIEnv* env, jobject self) {
  return connectionOf(env, self).getOrientation();
}
template <double (grid_ConnectionEx::*Field)() const>
jdouble field(JNIEnv* env, jobject self) {
  return (connectionOf(env, self).*Field)();
}

// ExtraCell ------------------------------------------------------------------

// The extra cell's own set takes the template as its parent, and loses it when
// whoever owns the template frees it.
void extraCreate(JNIEnv* env, jobject self, jobject templateSet) {
  AttributeSet* set = paramjni::setArgument(env, templateSet, "ExtraCell.jniCreate");
  ownedpeer::bind(env, self, std::unique_ptr<grid_Cell>(std::make_unique<grid_ExtraCell>(set)));
}

void extraDestroy(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

grid_ExtraCell& extraOf(JNIEnv* env, jobject self) {
  return kindOf<grid_ExtraCell>(env, self, "an extra cell");
}

void setId(JNIEnv* env, jobject self, jint id) {
  extraOf(env, self).setId(id);
}

// The extra cell takes the connection over: the connection object keeps
// reading it as a view of the extra cell, no longer freeing it. Only a
// connection that its object owns can be given (not one given before, nor a
// view of one).
void addConnection(JNIEnv* env, jobject self, jobject connection) {
  grid_ExtraCell& cell = extraOf(env, self);
  if (connection == nullptr)
    raise(env, "java/lang/NullPointerException", "ExtraCell.addConnection: the connection is null");
  grid_ConnectionEx& native = connectionOf(env, connection);
  if (!legacypeer::owns(env, connection))
    raise(env, "java/lang/IllegalStateException",
          "ExtraCell.addConnection: the connection belongs to an extra cell already");
  cell.addConnection(&native);
  legacypeer::giveUp(env, connection);
  legacypeer::set(env, connection, &native, legacypeer::handleOf(env, self));
}

jobject getConnection(JNIEnv* env, jobject self, jint i) {
  const grid_ExtraCell& cell = extraOf(env, self);
  if (i < 0 || i >= cell.getConnectionCount()) {
    const std::string text = "ExtraCell.getConnection: index " + std::to_string(i) +
                             " is outside the " + std::to_string(cell.getConnectionCount()) +
                             " connections";
    raise(env, "java/lang/IndexOutOfBoundsException", text.c_str());
  }
  grid_ConnectionEx* connection = cell.getConnection(i);
  if (connection == nullptr) return nullptr;
  return legacypeer::viewOf(env, self, connection, "vandrile/legacy/grid/ConnectionEx");
}

jint getConnectionCount(JNIEnv* env, jobject self) {
  return extraOf(env, self).getConnectionCount();
}

// The connections are freed: their objects go stale.
void removeAllConnections(JNIEnv* env, jobject self) {
  extraOf(env, self).removeAllConnections();
  legacypeer::releaseViews(env, self);
}

// Convert --------------------------------------------------------------------

// The parameter set of a region object of the topology walk; null when the
// region carries none.
jobject convertGetAttributes(JNIEnv* env, jclass, jobject region) {
  if (region == nullptr)
    raise(env, "java/lang/NullPointerException", "Convert.getAttributes: the region is null");
  const nmtjni::JavaClassRef& regionClass = nmtjni::javaClassRef(env, nmt::RecordKind::Region);
  if (env->IsInstanceOf(region, regionClass.javaClass) != JNI_TRUE)
    raise(env, "java/lang/IllegalArgumentException",
          "Convert.getAttributes: the argument is not a region");
  nmtjni::EntityPeer& peer = nmtjni::livePeer(env, region, nmt::RecordKind::Region);
  auto* set = dynamic_cast<AttributeSet*>(static_cast<nmt::TopRegion*>(peer.record)->parameters);
  if (set == nullptr) return nullptr;
  // The set is the model's, as the region is: a view of the model's handle,
  // or of the region object's own when Java holds no handle of the model.
  handles::Handle owner = legacypeer::handleOfAddress(peer.watch->model());
  if (owner == 0) owner = legacypeer::handleOf(env, region);
  return paramjni::setResult(env, set, owner);
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"

using Cell = jnitable::NativesOf<"vandrile/legacy/grid/Cell">;
using CellXYZ = jnitable::NativesOf<"vandrile/legacy/grid/CellXYZ">;
using Connection = jnitable::NativesOf<"vandrile/legacy/grid/ConnectionEx">;
using Extra = jnitable::NativesOf<"vandrile/legacy/grid/ExtraCell">;
using Convert = jnitable::NativesOf<"vandrile/legacy/Convert">;

}  // namespace
}  // namespace cell_natives

jnitable::JavaClassNatives cellNatives() {
  using namespace cell_natives;
  static const jnitable::Native natives[] = {
      Cell::native<"getId", "()I", &getId>(),
      Cell::native<"getX1", "()D", &getX1>(),
      Cell::native<"getX2", "()D", &getX2>(),
      Cell::native<"getX3", "()D", &getX3>(),
      Cell::native<"getVolume", "()D", &getVolume>(),
      Cell::native<"getAttributes", "()" SET, &getAttributes>(),
      Cell::native<"setAttributes", "(" SET ")V", &setAttributes>(),
  };
  return Cell::table(natives);
}

jnitable::JavaClassNatives cellXYZNatives() {
  using namespace cell_natives;
  static const jnitable::Native natives[] = {
      CellXYZ::native<"getDX", "()D", &getDX>(),
      CellXYZ::native<"getDY", "()D", &getDY>(),
      CellXYZ::native<"getDZ", "()D", &getDZ>(),
  };
  return CellXYZ::table(natives);
}

jnitable::JavaClassNatives connectionExNatives() {
  using namespace cell_natives;
  static const jnitable::Native natives[] = {
      Connection::native<"jniCreate", "()V", &connectionCreate>(),
      Connection::native<"jniDestroy", "()V", &connectionDestroy>(),
      Connection::native<"init", "(ILjava/lang/Object;Ljava/lang/Object;IDDDDD)V",
                         &connectionInit>(),
      Connection::native<"getConnectionIndex", "()I", &getConnectionIndex>(),
      Connection::native<"getId1", "()I", &getId1>(),
      Connection::native<"getId2", "()I", &getId2>(),
      Connection::native<"getOrientation", "()I", &getOrientation>(),
      Connection::native<"getArea", "()D", &field<&grid_ConnectionEx::getArea>>(),
      Connection::native<"getD1", "()D", &field<&grid_ConnectionEx::getD1>>(),
      Connection::native<"getD2", "()D", &field<&grid_ConnectionEx::getD2>>(),
      Connection::native<"getBetaX", "()D", &field<&grid_ConnectionEx::getBetaX>>(),
      Connection::native<"getSigmaX", "()D", &field<&grid_ConnectionEx::getSigmaX>>(),
  };
  return Connection::table(natives);
}

jnitable::JavaClassNatives extraCellNatives() {
  using namespace cell_natives;
  static const jnitable::Native natives[] = {
      Extra::native<"jniCreate", "(" SET ")V", &extraCreate>(),
      Extra::native<"jniDestroy", "()V", &extraDestroy>(),
      Extra::native<"setId", "(I)V", &setId>(),
      Extra::native<"getId", "()I", &getId>(),
      Extra::native<"getAttributes", "()" SET, &getAttributes>(),
      Extra::native<"setAttributes", "(" SET ")V", &setAttributes>(),
      Extra::native<"addConnection", "(Lvandrile/legacy/grid/ConnectionEx;)V", &addConnection>(),
      Extra::native<"getConnection", "(I)Lvandrile/legacy/grid/ConnectionEx;", &getConnection>(),
      Extra::native<"getConnectionCount", "()I", &getConnectionCount>(),
      Extra::native<"removeAllConnections", "()V", &removeAllConnections>(),
  };
  return Extra::table(natives);
}

jnitable::JavaClassNatives convertNatives() {
  using namespace cell_natives;
  static const jnitable::Native natives[] = {
      Convert::native<"getAttributes", "(Ljava/lang/Object;)" SET, &convertGetAttributes>(),
  };
  return Convert::table(natives);
}
