// The natives of vandrile.legacy.eos.react.T2React. The Java object refers to
// the model its module owns. Sets and lists come back as new Java objects on
// the model's own sets and lists, which they do not own: views of the model's
// object, stale with it. A pair without an entry and a mineral without a
// mechanism list give null. A null set raises
// NullPointerException, a kind outside the lists IllegalArgumentException.
//
// The two input files of the reactive-transport simulator are written from
// the model and the document given (a TOUGH document for the solute file):
// a file that cannot be written raises java.io.IOException naming the path
// and the system's reason, and leaves what the path held before; a name too
// long for the simulator raises IllegalArgumentException.

#include <jni.h>

#include <string>

#include "bridge/LegacyPeer.h"
#include "jni/DocPeers.h"
#include "jni/JavaPaths.h"
#include "jni/LibraryNatives.h"
#include "jni/ModuleNatives.h"
#include "jni/ParamNatives.h"
#include "jni/PeerKinds.h"
#include "objdb/AttributeSet.h"
#include "react/T2React.h"
#include "tough/ReactInputFiles.h"
#include "tough/ToughDoc.h"

namespace t2_react_natives {
namespace {

using paramjni::setArgument;

T2React& modelOf(JNIEnv* env, jobject self) {
  auto* model = legacypeer::get<T2React>(env, self);
  if (model == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalStateException",
                          "the T2React object has no native model");
  return *model;
}

// The model keeps its list objects as long as it lives (a dropped mechanism
// list too, emptied).
jobject listResult(JNIEnv* env, jobject self, AttrList* list) {
  return list == nullptr ? nullptr
                         : legacypeer::viewOf(env, self, list, modulejni::kAttrVectorClass);
}

jobject setOfModel(JNIEnv* env, jobject self, AttributeSet* set) {
  return paramjni::setViewOf(env, self, set);
}

void requireKind(JNIEnv* env, jint kind, int count, const char* method) {
  if (kind < 0 || kind >= count) {
    const std::string text =
        "kind " + std::to_string(kind) + " is not 0 to " + std::to_string(count - 1);
    paramjni::throwIllegal(env, method, text.c_str());
  }
}

jobject getGlobals(JNIEnv* env, jobject self) {
  return setOfModel(env, self, modelOf(env, self).getGlobals());
}

jobject getNullAttr(JNIEnv* env, jobject self) {
  return setOfModel(env, self, modelOf(env, self).getNullAttr());
}

jobject getZones(JNIEnv* env, jobject self, jint kind) {
  T2React& model = modelOf(env, self);
  requireKind(env, kind, T2React::kNumZoneKinds, "T2React.getZones");
  return listResult(env, self, &model.getZones(kind));
}

jobject getChemComps(JNIEnv* env, jobject self, jint kind) {
  T2React& model = modelOf(env, self);
  requireKind(env, kind, T2React::kNumCompKinds, "T2React.getChemComps");
  return listResult(env, self, &model.getChemComps(kind));
}

jobject getMapEntry(JNIEnv* env, jobject self, jobject zone, jobject comp) {
  T2React& model = modelOf(env, self);
  AttributeSet* entry = model.getMapEntry(setArgument(env, zone, "T2React.getMapEntry"),
                                          setArgument(env, comp, "T2React.getMapEntry"));
  return entry == nullptr ? nullptr : setOfModel(env, self, entry);
}

// A null entry leaves the pair without one, as a stored null does.
void setMapEntry(JNIEnv* env, jobject self, jobject zone, jobject comp, jobject entry) {
  T2React& model = modelOf(env, self);
  AttributeSet* zoneSet = setArgument(env, zone, "T2React.setMapEntry");
  AttributeSet* compSet = setArgument(env, comp, "T2React.setMapEntry");
  if (entry == nullptr) {
    model.removeMapEntry(zoneSet, compSet);
    return;
  }
  model.setMapEntry(zoneSet, compSet, setArgument(env, entry, "T2React.setMapEntry"));
}

void removeMapEntry(JNIEnv* env, jobject self, jobject zone, jobject comp) {
  T2React& model = modelOf(env, self);
  model.removeMapEntry(setArgument(env, zone, "T2React.removeMapEntry"),
                       setArgument(env, comp, "T2React.removeMapEntry"));
}

void createAddMechs(JNIEnv* env, jobject self, jobject mineral) {
  T2React& model = modelOf(env, self);
  model.createAddMechs(setArgument(env, mineral, "T2React.createAddMechs"));
}

jobject getAddMechs(JNIEnv* env, jobject self, jobject mineral) {
  T2React& model = modelOf(env, self);
  return listResult(env, self, model.getAddMechs(setArgument(env, mineral, "T2React.getAddMechs")));
}

void removeAddMechs(JNIEnv* env, jobject self, jobject mineral) {
  T2React& model = modelOf(env, self);
  model.removeAddMechs(setArgument(env, mineral, "T2React.removeAddMechs"));
}

const VandrileDoc& documentArgument(JNIEnv* env, jobject doc) {
  if (doc == nullptr) legacypeer::throwJava(env, "java/lang/NullPointerException", "document");
  return docjni::docOf(env, doc);
}

void writeChemicalFile(JNIEnv* env, jobject self, jstring path, jobject doc) {
  const T2React& model = modelOf(env, self);
  const VandrileDoc& document = documentArgument(env, doc);
  react::writeChemicalFile(javapaths::pathBytes(env, path), model, document);
}

void writeSoluteFile(JNIEnv* env, jobject self, jstring path, jobject doc) {
  const T2React& model = modelOf(env, self);
  const auto* document = dynamic_cast<const ToughDoc*>(&documentArgument(env, doc));
  if (document == nullptr)
    legacypeer::throwJava(env, "java/lang/IllegalArgumentException",
                          "the solute file is written from a TOUGH document");
  react::writeSoluteFile(javapaths::pathBytes(env, path), model, *document);
}

#define SET "Lvandrile/legacy/nmt/AttributeSet;"
#define VEC "Lvandrile/legacy/eos/react/AttrVector;"

using N = jnitable::NativesOf<"vandrile/legacy/eos/react/T2React">;

}  // namespace
}  // namespace t2_react_natives

jnitable::JavaClassNatives t2ReactNatives() {
  using namespace t2_react_natives;
  static const jnitable::Native natives[] = {
      N::native<"getGlobals", "()" SET, &getGlobals>(),
      N::native<"getNullAttr", "()" SET, &getNullAttr>(),
      N::native<"getZones", "(I)" VEC, &getZones>(),
      N::native<"getChemComps", "(I)" VEC, &getChemComps>(),
      N::native<"getMapEntry", "(" SET SET ")" SET, &getMapEntry>(),
      N::native<"setMapEntry", "(" SET SET SET ")V", &setMapEntry>(),
      N::native<"removeMapEntry", "(" SET SET ")V", &removeMapEntry>(),
      N::native<"createAddMechs", "(" SET ")V", &createAddMechs>(),
      N::native<"getAddMechs", "(" SET ")" VEC, &getAddMechs>(),
      N::native<"removeAddMechs", "(" SET ")V", &removeAddMechs>(),
      N::native<"writeChemicalFile", "(Ljava/lang/String;Lvandrile/gui/VandrileDoc;)V",
                &writeChemicalFile>(),
      N::native<"writeSoluteFile", "(Ljava/lang/String;Lvandrile/gui/ToughDoc;)V",
                &writeSoluteFile>(),
  };
  return N::table(natives);
}
