#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace nmt {

// The process-wide identifier and live counters of one record kind. The
// identifier counter only grows: reading a record raises it to the stored
// identifier, so an identifier made later is larger than any given or read.
struct KindCounter {
  int32_t lastId = 0;
  int32_t live = 0;

  int32_t next() {
    if (lastId == std::numeric_limits<int32_t>::max())
      throw std::overflow_error("topology identifiers of one kind are used up");
    return ++lastId;
  }
  // A new record's identifier, the record counted live.
  int32_t born() {
    const int32_t id = next();
    ++live;
    return id;
  }
  void raiseTo(int32_t id) {
    if (id > lastId) lastId = id;
  }
};

}  // namespace nmt
