#include "values/SurfaceGenerator.h"

#include <atomic>

namespace {

std::atomic<SurfaceGeneratorFactory> installedFactory{nullptr};

}  // namespace

void setSurfaceGeneratorFactory(SurfaceGeneratorFactory factory) {
  installedFactory.store(factory, std::memory_order_release);
}

std::unique_ptr<SurfaceGenerator> makeSurfaceGenerator() {
  SurfaceGeneratorFactory factory = installedFactory.load(std::memory_order_acquire);
  return factory != nullptr ? factory() : nullptr;
}
