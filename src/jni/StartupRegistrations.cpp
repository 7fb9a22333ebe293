#include "jni/StartupRegistrations.h"

#include <mutex>

#include "geom/GeomCreators.h"
#include "legacy/core/PolyFunc.h"
#include "legacy/doc/ResModel.h"
#include "legacy/eos/WaterModules.h"
#include "legacy/eos/react/T2React.h"
#include "legacy/grid/GridCreators.h"
#include "legacy/value/ValueKinds.h"
#include "nmt/NmtCreators.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "themath/ThemathCreators.h"

void registerPersistentClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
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
  });
}
