#include "jni/StartupRegistrations.h"

#include <mutex>

#include "core/util/Runtime.h"
#include "geom/GeomCreators.h"
#include "legacy/core/PolyFunc.h"
#include "legacy/doc/ResModel.h"
#include "legacy/eos/Hydrate.h"
#include "legacy/eos/Tmvoc.h"
#include "legacy/eos/WaterModules.h"
#include "legacy/eos/react/T2React.h"
#include "legacy/grid/GridCreators.h"
#include "legacy/value/ValueKinds.h"
#include "nmt/NmtCreators.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "themath/ThemathCreators.h"

namespace {

// Present while the creators are registered in the runtime's creator table; it goes with the
// table when the runtime ends, so that the next runtime registers them again.
struct Registered {};

}  // namespace

void registerPersistentClasses() {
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
