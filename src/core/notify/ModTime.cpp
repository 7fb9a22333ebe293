#include "core/notify/ModTime.h"

#include <atomic>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

namespace {

// Constant-initialised and trivially destructible: usable from any static
// initialiser and until the process ends.
constinit std::atomic<uint64_t> counter{1};

}  // namespace

uint64_t nextModTime() {
  return counter.fetch_add(1);
}

BOOST_CLASS_EXPORT_IMPLEMENT(ModTime)
