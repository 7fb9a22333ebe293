#pragma once

#include <boost/serialization/access.hpp>
#include <boost/serialization/export.hpp>
#include <compare>
#include <cstdint>

// Returns the current value of the process-wide stamp counter and advances it
// by one in one atomic step: 1, 2, 3 … in the order of the calls.
uint64_t nextModTime();

// A modification stamp: 0 means never stamped; otherwise a larger value is a
// later modification. Stamps taken on different threads are unique.
class ModTime {
 public:
  ModTime() : value_(nextModTime()) {}
  explicit ModTime(bool stampNow) : value_(stampNow ? nextModTime() : 0) {}

  void touch() { value_ = nextModTime(); }
  uint64_t value() const { return value_; }

  friend bool operator==(const ModTime&, const ModTime&) = default;
  friend auto operator<=>(const ModTime&, const ModTime&) = default;

 private:
  friend class boost::serialization::access;
  // The stored content is the stamp alone.
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    archive& value_;
  }

  uint64_t value_;
};

BOOST_CLASS_EXPORT_KEY2(ModTime, "ModTime")
