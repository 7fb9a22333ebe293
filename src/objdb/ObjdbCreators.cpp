/*
 * Binds the class name that object files store to the creator that makes its objects.
 */
#include "objdb/ObjdbCreators.h"

#include "core/util/Runtime.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/util_String.h"

void registerObjdbCreators() {
  static constinit runtime::Service<StringBufferCreator> stringBuffer(runtime::Stage::Objects);
  CreatorRegistry::add("class StringBuffer", &stringBuffer.get());
}
