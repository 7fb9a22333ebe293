#pragma once

#include "core/notify/ModTime.h"
#include "core/notify/Modifiable.h"

// A Modifiable that carries the stamp of its last modification, so caches can
// tell by comparing stamps whether what they built is still current.
class TimedModifiable : public Modifiable {
 public:
  // Every class in the system passes true, so a new object already has a stamp.
  explicit TimedModifiable(bool stampNow) : modTime_(stampNow) {}

  using Modifiable::modified;
  // Takes a new stamp first, so listeners always see it.
  void modified(uint32_t flags) override {
    modTime_.touch();
    Modifiable::modified(flags);
  }

  const ModTime& modTime() const { return modTime_; }

 private:
  ModTime modTime_;
};
