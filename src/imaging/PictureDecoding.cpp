/*
 * Keeps the process-wide choice of where pictures are decoded and the decoder's settings, the
 * choice in an atomic, the settings behind a mutex.
 */
#include "imaging/PictureDecoding.h"

#include <atomic>
#include <mutex>

namespace imaging {

namespace {

std::atomic<PictureDecoding> gDecoding{PictureDecoding::decoderProcess};

std::mutex& settingsMutex() {
  static std::mutex mutex;
  return mutex;
}

DecoderSettings& settings() {
  static DecoderSettings value;
  return value;
}

}  // namespace

PictureDecoding pictureDecoding() {
  return gDecoding.load(std::memory_order_relaxed);
}

void setPictureDecoding(PictureDecoding decoding) {
  gDecoding.store(decoding, std::memory_order_relaxed);
}

DecoderSettings decoderSettings() {
  // The returned copy is made while the lock is held, so no caller gets a half-written value.
  const std::lock_guard lock(settingsMutex());
  return settings();
}

void setDecoderSettings(const DecoderSettings& value) {
  const std::lock_guard lock(settingsMutex());
  settings() = value;
}

}  // namespace imaging
