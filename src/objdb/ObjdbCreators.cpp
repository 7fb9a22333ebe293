#include "objdb/ObjdbCreators.h"

#include "objdb/CreatorRegistry.h"
#include "objdb/util_String.h"

void registerObjdbCreators() {
  // Creators live as long as the process.
  static StringBufferCreator* const stringBuffer = new StringBufferCreator();
  CreatorRegistry::add("class StringBuffer", stringBuffer);
}
