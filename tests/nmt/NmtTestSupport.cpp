#include "geom/GeomCreators.h"
#include "nmt/NmtCreators.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"
#include "themath/ThemathCreators.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace nmttestsupport_cases {

// The creators the library registers when it loads, registered before any
// test runs (and so before any topology record is made in the process).
const bool registered = [] {
  registerObjdbCreators();
  registerAttributeCreators();
  registerThemathCreators();
  registerGeomCreators();
  nmt::registerPersistentClasses();
  return true;
}();

}  // namespace nmttestsupport_cases
