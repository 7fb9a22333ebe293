#include "jni/StartupRegistrations.h"

#include <mutex>

#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "core/util/Runtime.h"
#include "geom/GeomCreators.h"
#include "geom/TrimmedCurve.h"
#include "grid/GridCreators.h"
#include "modules/Hydrate.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "nmt/NmtCreators.h"
#include "objdb/AttributeSet.h"
#include "objdb/Holds.h"
#include "objdb/ObjdbCreators.h"
#include "panel/RenderPanel.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primdata/TextSource.h"
#include "react/T2React.h"
#include "render/ITexture.h"
#include "render/Material.h"
#include "resmodel/ResModel.h"
#include "scenebind/SceneClasses.h"
#include "shading/LightModel.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLMatPgm.h"
#include "themath/ThemathCreators.h"
#include "valuebase/PolyFunc.h"
#include "values/ValueKinds.h"

namespace startup_registrations_file {
namespace {

// Present while the creators are registered in the runtime's creator table; it goes with the
// table when the runtime ends, so that the next runtime registers them again.
struct Registered {};

// Present while the load routine's registrations hold in the runtime.
struct LibraryServices {};

// While it lives, an object that a set owns and frees (a value a TMVOC set was
// given, the values and sets the library made for a set) makes the handles
// through which Java read it stale first. It goes before the handle table,
// which it makes first (the later made goes first within a stage), so the
// objects that table still holds go without notice at unload.
struct FreedNotice {
  FreedNotice() {
    handles::processHandles();
    objdb::setFreedNotice(&legacypeer::moved);
  }
  ~FreedNotice() { objdb::setFreedNotice(nullptr); }
  FreedNotice(const FreedNotice&) = delete;
  FreedNotice& operator=(const FreedNotice&) = delete;
};

}  // namespace
}  // namespace startup_registrations_file

void registerPersistentClasses() {
  using namespace startup_registrations_file;
  static constinit runtime::Service<Registered> registered(runtime::Stage::Objects);
  static constinit std::mutex lock;
  std::lock_guard guard(lock);
  if (registered.find() != nullptr) return;
  registerObjdbCreators();
  registerAttributeCreators();
  registerThemathCreators();
  registerGeomCreators();
  nmt::registerPersistentClasses();
  registerValueCreators();
  registerPolyFuncCreators();
  registerGridCreators();
  registerResModelCreator();
  registerT2ReactCreator();
  registerWaterModuleCreators();
  registerHydrateCreator();
  registerTmvocCreator();
  registered.get();
}

void makeProcessDefaults() {
  for (render::materialprops::Channel channel : render::materialprops::kAllChannels) {
    render::channelProps(channel);
  }
  render::defaultMaterial();
  shading::lightModelKey();
  render::TexParams::invalid();
  primdata::EmptyTextSrc::instance();
}

void registerLibraryServices() {
  using namespace startup_registrations_file;
  static constinit runtime::Service<LibraryServices> done(runtime::Stage::Objects);
  static constinit std::mutex lock;
  std::lock_guard guard(lock);
  if (done.find() != nullptr) return;
  registerPersistentClasses();
  static constinit runtime::Service<FreedNotice> freedNotice(runtime::Stage::Handles);
  freedNotice.get();
  // Old files name curves that now read as segments; these keys follow the classes' own.
  registerTrimmedCurveCreators();
  makeProcessDefaults();
  // Every context group made from now on holds the material programs, and primitive sets find
  // their materials' program allocators through them.
  shading::installMaterialPrograms();
  shading::installPerPixelPrograms();
  panel::installRootPanelFactory();
  primdata::setMaterialAllocatorLookup(&shading::allocatorsForMaterial);
  // The scene classes' descriptors (the VTK display's among them), so that Java can register their
  // class keys. VTK itself is not loaded here: the display bridge loads its own library, which
  // starts VTK's rendering module, when a display first meets a VTK object.
  scenebind::registerNativeClasses();
  done.get();
}
