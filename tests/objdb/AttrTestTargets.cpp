/*
 * Registers creators under class keys for the two test targets and for attributes pointing to
 * them.
 */
#include "AttrTestTargets.h"

#include "objdb/AttributeSet.h"
#include "objdb/ObjdbCreators.h"

void registerTestCreators() {
  registerObjdbCreators();
  registerAttributeCreators();
  // Made on the first call and never deleted, so repeated calls add the same creators.
  static auto* const shared = new db_Creator<SharedTarget>();
  static auto* const copied = new db_Creator<CopiedTarget>();
  CreatorRegistry::add(util_String(SharedTarget::kClassKey), shared);
  CreatorRegistry::add(util_String(CopiedTarget::kClassKey), copied);
  registerAttrCreator<SharedTarget*>();
  registerAttrCreator<CopiedTarget*>();
}
