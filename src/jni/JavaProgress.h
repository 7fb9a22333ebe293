#pragma once

// Passes the progress of a long read or write to a Java
// vandrile.gui.ProgressListener: the first report, then at most one every
// 100 ms, and the end of the data. An exception of the listener stops the
// work (db_Stopped) and reaches Java as it is.

#include <jni.h>

#include <chrono>
#include <cstdint>

#include "bridge/JniUtil.h"
#include "objdb/db_Progress.h"

namespace javaprogress {

class JavaProgress final : public db_ProgressListener {
 public:
  JavaProgress(JNIEnv* env, jobject listener) : env_(env), listener_(listener) {
    jclass type = env->FindClass("vandrile/gui/ProgressListener");
    if (type == nullptr) throw jniutil::PendingJavaException("vandrile/gui/ProgressListener");
    method_ = env->GetMethodID(type, "progress", "(JJ)V");
    env->DeleteLocalRef(type);
    if (method_ == nullptr) throw jniutil::PendingJavaException("ProgressListener.progress");
  }

  void progress(uint64_t done, uint64_t total) override {
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && done != total && now - last_ < kInterval) return;
    reported_ = true;
    last_ = now;
    env_->CallVoidMethod(listener_, method_, static_cast<jlong>(done), static_cast<jlong>(total));
    if (env_->ExceptionCheck()) throw db_Stopped("the progress listener stopped the work");
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{100};
  JNIEnv* env_;
  jobject listener_;
  jmethodID method_ = nullptr;
  bool reported_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace javaprogress
