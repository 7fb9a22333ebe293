// The production functions of the media layer, over the media library loaded at first use.

#include <filesystem>
#include <stdexcept>

#include "core/os/SharedLibrary.h"
#include "core/text/Log.h"
#include "imaging/video/detail/LibavMedia.h"
#include "imaging/video/detail/MediaOps.h"

namespace imaging::video {

namespace {

constexpr const char* kEntryPoint = "vandrile_media_ops";

// The media system when the media library is missing: no compressors, no filters, no graphs.
class AbsentMediaSystem : public IMediaSystem {
 public:
  MediaResult initThread(ThreadModel) override { return MediaResult::Ok; }
  void uninitThread() override {}
  MediaResult enumerateVideoCompressors(std::unique_ptr<IMonikerEnum>& monikers) override {
    monikers.reset();
    return MediaResult::False;
  }
  MediaResult createAviMultiplexer(std::shared_ptr<IFilter>&) override {
    return MediaResult::Failed;
  }
  MediaResult createTestSource(const MediaType&, std::shared_ptr<IFilter>&) override {
    return MediaResult::Failed;
  }
  MediaResult createGraph(std::shared_ptr<IGraph>&) override { return MediaResult::Failed; }
  MediaResult showPropertyFrame(WindowHandle, const std::u16string&,
                                const std::shared_ptr<IFilter>&,
                                const std::vector<Guid>&) override {
    return MediaResult::Failed;
  }
};

MediaModule findProductionModule() {
  // A program that links the media library (the tests do) has its entry point already.
  if (void* linked = SharedLibrary::processSymbol(kEntryPoint)) {
    return MediaModule{reinterpret_cast<const MediaOps* (*)()>(linked)(), {}};
  }
  const std::filesystem::path self = modulePathOf(reinterpret_cast<const void*>(&libavMediaSystem));
  if (self.empty()) {
    MediaModule module{nullptr, "the core library's own folder is unknown"};
    logMessage(LogSeverity::error, "The video compressors are not available: " + module.error);
    return module;
  }
  return mediaModuleIn(self.parent_path().string());
}

}  // namespace

MediaModule loadMediaModule(const std::string& path) {
  MediaModule module;
  ModuleEntry loaded = loadModuleEntry(path, kEntryPoint, module.error);
  if (loaded.entry == nullptr) return module;
  module.ops = reinterpret_cast<const MediaOps* (*)()>(loaded.entry)();
  if (module.ops == nullptr) {
    module.error = path + " offers no media backend";
    return module;
  }
  // Its objects live as long as the process's lists and movies may hold them.
  loaded.library.keepLoaded();
  return module;
}

MediaModule mediaModuleIn(const std::string& folder) {
  MediaModule module =
      loadMediaModule((std::filesystem::path(folder) / kMediaLibraryName).string());
  if (module.ops == nullptr) {
    logMessage(LogSeverity::error, "The video compressors are not available: " + module.error);
  }
  return module;
}

const MediaModule& productionMediaModule() {
  // Kept for the process: the media module is loaded once and never closed.
  static const auto* module = new MediaModule(findProductionModule());
  return *module;
}

std::shared_ptr<IMediaSystem> mediaSystemOf(const MediaModule& module) {
  if (module.ops != nullptr) return module.ops->system();
  return std::make_shared<AbsentMediaSystem>();
}

std::shared_ptr<IMediaSystem> libavMediaSystem() {
  // Kept for the process, like the module whose object it is (the module's code destroys it).
  static auto* system = new std::shared_ptr<IMediaSystem>(mediaSystemOf(productionMediaModule()));
  return *system;
}

void writeAviMovie(const IFilter& encoder, const std::string& path, int width, int height,
                   int frameRate, int frameCount, const RgbFrameFill& fill) {
  const MediaModule& module = productionMediaModule();
  if (module.ops == nullptr) {
    throw std::runtime_error("The video compressors are not available: " + module.error);
  }
  module.ops->writeAviMovie(encoder, path, width, height, frameRate, frameCount, fill);
}

}  // namespace imaging::video
