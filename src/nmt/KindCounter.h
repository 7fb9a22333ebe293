#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace nmt {

// The process-wide identifier and live counters of one record kind. The
// identifier counter only grows: reading a record raises it to the stored
// identifier, so an identifier made later is larger than any given or read.
// Models on different threads make and read records of the same kinds at
// once, so both counters are atomic; nothing else is ordered by them, so
// every access is relaxed.
struct KindCounter {
  // The largest identifier given, which is also the largest a file may hold
  // (readers refuse larger ones): every record written reads back.
  static constexpr int32_t kLargestId = (int32_t{1} << 30) - 1;

  std::atomic<int32_t> lastId{0};
  std::atomic<int32_t> live{0};

  int32_t next() {
    int32_t last = lastId.load(std::memory_order_relaxed);
    do {
      if (last >= kLargestId)
        throw std::overflow_error(
            "topology identifiers of one kind are used up (a file holds them up to 1073741823)");
    } while (!lastId.compare_exchange_weak(last, last + 1, std::memory_order_relaxed));
    return last + 1;
  }
  // A new record's identifier, the record counted live.
  int32_t born() {
    const int32_t id = next();
    live.fetch_add(1, std::memory_order_relaxed);
    return id;
  }
  // A record gone.
  void died() { live.fetch_sub(1, std::memory_order_relaxed); }
  void raiseTo(int32_t id) {
    int32_t last = lastId.load(std::memory_order_relaxed);
    while (id > last && !lastId.compare_exchange_weak(last, id, std::memory_order_relaxed)) {
    }
  }
};

}  // namespace nmt
