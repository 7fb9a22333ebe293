#pragma once

// What the natives of the document classes and of vandrile.core.ResMod share.
// A document object's d_peerObj holds its document as a VandrileDoc, the base
// of every document (TOUGH and TETRAD); a ResMod object's holds a ResModel.
// A ResMod made by jniInit or readNativeObject owns its model (with the
// model's parameter sets); one that a document hands out is a view of the
// document's handle and goes stale with it.

#include <jni.h>

class ResModel;
class VandrileDoc;

namespace docjni {

inline constexpr const char* kResModClass = "vandrile/core/ResMod";

// The document of a document object; a deleted one raises
// IllegalStateException.
VandrileDoc& docOf(JNIEnv* env, jobject self);
// Raises IllegalStateException: the object's live document is not of the
// class its natives need (`wanted`, "a TETRAD document"); a document object
// may hold the handle of any document, since the classes share one kind.
[[noreturn]] void wrongDocument(JNIEnv* env, const char* wanted);
// The model of a ResMod object; an object without one raises
// IllegalStateException.
ResModel& modelOf(JNIEnv* env, jobject self);
// Frees a model that a ResMod owns: its regions' sets, its global set, then
// the model (with what a read gave it to keep, VandrileDoc::settleModelRead).
void deleteModel(void* model);

}  // namespace docjni
