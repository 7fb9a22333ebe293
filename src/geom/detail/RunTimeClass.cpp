/*
 * Turns a type_info into readable text, looking first in a short table of declared names and then
 * asking the C++ ABI demangler.
 */
#include "geom/detail/RunTimeClass.h"

#include <cxxabi.h>

#include <cstdlib>

#include "geom/InfiniteLine.h"
#include "geom/LinearCurve.h"

namespace {

struct DeclaredName {
  const std::type_info& type;
  const char* name;
};

// Template instances whose mangled names would spell out their arguments.
const DeclaredName kDeclaredNames[] = {
    {typeid(LinearCurve2d), "LinearCurve2d"},
    {typeid(LinearCurve3d), "LinearCurve3d"},
    {typeid(Line2d), "Line2d"},
    {typeid(Line), "Line"},
};

}  // namespace

std::string runTimeClassName(const std::type_info& type) {
  std::string name = "class ";
  for (const DeclaredName& declared : kDeclaredNames) {
    if (declared.type == type) return name + declared.name;
  }
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // The demangler's text is copied into name before it is freed; on failure the raw mangled name
  // is used, and freeing null does nothing.
  name += status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}
