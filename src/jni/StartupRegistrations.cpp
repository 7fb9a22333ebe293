#include "jni/StartupRegistrations.h"

#include <mutex>

#include "core/util/Runtime.h"
#include "geom/GeomCreators.h"
#include "grid/GridCreators.h"
#include "modules/Hydrate.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "nmt/NmtCreators.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "react/T2React.h"
#include "resmodel/ResModel.h"
#include "themath/ThemathCreators.h"
#include "valuebase/PolyFunc.h"
#include "values/ValueKinds.h"

namespace startup_registrations_file {
namespace {

// Present while the creators are registered in the runtime's creator table; it goes with the
// table when the runtime ends, so that the next runtime registers them again.
struct Registered {};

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
