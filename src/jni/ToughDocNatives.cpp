// The natives of vandrile.gui.ToughDoc: jniInit binds a new empty document
// that the Java object owns, jniDelete frees it; the others act on it. A
// native called on a deleted document raises IllegalStateException.
//
// The Java object owns what its document reads: the models (as the TETRAD
// document's object does) and the fluid-property modules (OwningToughDoc). A read
// frees the model and module it replaced, once what Java read through them
// has gone stale; the document's delete frees the rest. The module, extra
// cells and materials that the getters answer are views of the document's
// handle.

#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/JniUtil.h"
#include "bridge/LegacyPeer.h"
#include "grid/grid_ExtraCell.h"
#include "jni/DocPeers.h"
#include "jni/JavaPaths.h"
#include "jni/JavaProgress.h"
#include "jni/LibraryNatives.h"
#include "jni/OwnedPeer.h"
#include "jni/PeerKinds.h"
#include "modules/BrineModules.h"
#include "modules/Hydrate.h"
#include "modules/T2voc.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "tough/OwningToughDoc.h"
#include "tough/ToughDoc.h"

namespace tough_doc_natives {
namespace {

void deleteModule(void* module) {
  delete static_cast<IEOS*>(module);
}

// A module a read replaced goes once the views of it are stale (the read
// made them so already) and no call runs on it.
void freeModule(IEOS* module) {
  legacypeer::freeDropped(module, &deleteModule);
}

ToughDoc& docOf(JNIEnv* env, jobject self) {
  auto* doc = dynamic_cast<ToughDoc*>(&docjni::docOf(env, self));
  if (doc == nullptr) docjni::wrongDocument(env, "a TOUGH document");
  return *doc;
}

// A document the object owned before goes; one it only referred to stays.
void jniInit(JNIEnv* env, jobject self) {
  ownedpeer::bind(env, self, std::unique_ptr<VandrileDoc>(new OwningToughDoc(&freeModule)));
}

void jniDelete(JNIEnv* env, jobject self) {
  legacypeer::deletePeer(env, self);
}

jint read(JNIEnv* env, jobject self, jstring path, jobject listener) {
  ToughDoc& doc = docOf(env, self);
  const std::string file = javapaths::pathBytes(env, path);
  std::unique_ptr<javaprogress::JavaProgress> progress;
  if (listener != nullptr) progress = std::make_unique<javaprogress::JavaProgress>(env, listener);
  struct Listening {
    ToughDoc& doc;
    ~Listening() { doc.setProgressListener(nullptr); }
  } listening{doc};
  doc.setProgressListener(progress.get());
  // The grid, extra cells and module a load replaces take their objects with
  // them.
  legacypeer::releaseViews(env, self);
  const jint result = doc.loadFromPath(file.c_str());
  if (env->ExceptionCheck()) throw jniutil::PendingJavaException("the progress listener raised");
  return result;
}

jint readLegacyModel(JNIEnv* env, jobject self, jstring path) {
  return read(env, self, path, nullptr);
}

jint readLegacyModelReporting(JNIEnv* env, jobject self, jstring path, jobject listener) {
  return read(env, self, path, listener);
}

template <class M>
bool is(IEOS* module) {
  return dynamic_cast<M*>(module) != nullptr;
}

// The module's Java class, tested in this order: a derived module before its
// base (ECO2 before EWASG).
struct ModuleClass {
  bool (*matches)(IEOS*);
  const char* javaClass;
};
constexpr ModuleClass kModuleClasses[] = {
    {&is<EOS1>, "vandrile/legacy/eos/EOS1"},   {&is<EOS2>, "vandrile/legacy/eos/EOS2"},
    {&is<EOS5>, "vandrile/legacy/eos/EOS5"},   {&is<EOS3>, "vandrile/legacy/eos/EOS3"},
    {&is<EOS4>, "vandrile/legacy/eos/EOS4"},   {&is<EOS7>, "vandrile/legacy/eos/EOS7"},
    {&is<EOS7R>, "vandrile/legacy/eos/EOS7R"}, {&is<EOS9>, "vandrile/legacy/eos/EOS9"},
    {&is<ECO2N>, "vandrile/legacy/eos/ECO2N"}, {&is<ECO2>, "vandrile/legacy/eos/ECO2"},
    {&is<EWASG>, "vandrile/legacy/eos/EWASG"}, {&is<T2VOC>, "vandrile/legacy/eos/T2VOC"},
    {&is<TMVOC>, "vandrile/legacy/eos/TMVOC"}, {&is<HYDRATE>, "vandrile/legacy/eos/HYDRATE"},
};

// A view of the module as an object of its own class; null without a peer
// or a module, or for a module of no class above. A document of another
// class is refused.
jobject getLegacyEOS(JNIEnv* env, jobject self) {
  if (legacypeer::get<VandrileDoc>(env, self) == nullptr) return nullptr;
  ToughDoc* doc = &docOf(env, self);
  if (doc->module() == nullptr) return nullptr;
  for (const ModuleClass& entry : kModuleClasses) {
    if (entry.matches(doc->module()))
      return legacypeer::viewOf(env, self, doc->module(), entry.javaClass);
  }
  return nullptr;
}

// A view of the extra cell of that id; null for an id outside the extra
// cells.
jobject getLegacyExtraCell(JNIEnv* env, jobject self, jint id) {
  ToughDoc& doc = docOf(env, self);
  grid_ExtraCell* cell = doc.getExtraCell(id);
  if (cell == nullptr) return nullptr;
  return legacypeer::viewOf(env, self, static_cast<grid_Cell*>(cell),
                            "vandrile/legacy/grid/ExtraCell");
}

jint getLegacyExtraCellCount(JNIEnv* env, jobject self) {
  return docOf(env, self).getExtraCellCount();
}

using N = jnitable::NativesOf<"vandrile/gui/ToughDoc">;

}  // namespace
}  // namespace tough_doc_natives

jnitable::JavaClassNatives toughDocNatives() {
  using namespace tough_doc_natives;
  static const jnitable::Native natives[] = {
      N::native<"jniInit", "()V", &jniInit>(),
      N::native<"jniDelete", "()V", &jniDelete>(),
      N::native<"readLegacyModel", "(Ljava/lang/String;)I", &readLegacyModel>(),
      N::native<"getLegacyEOS", "()Lvandrile/legacy/eos/AbstractEOS;", &getLegacyEOS>(),
      N::native<"getLegacyExtraCell", "(I)Lvandrile/legacy/grid/ExtraCell;", &getLegacyExtraCell>(),
      N::native<"getLegacyExtraCellCount", "()I", &getLegacyExtraCellCount>(),
  };
  // A load that reports its progress.
  static const jnitable::Native additions[] = {
      N::native<"readLegacyModel", "(Ljava/lang/String;Lvandrile/gui/ProgressListener;)I",
                &readLegacyModelReporting>(),
  };
  return N::table(natives, additions);
}
