#pragma once

#include <string>
#include <typeinfo>

class INativeHeader;

// Process-wide registries of class descriptors. A name or type registered again keeps its first
// header.
void registerNativeHeader(INativeHeader* header, const std::string& javaClassName);
void registerNativeType(INativeHeader* header, const std::type_info& type);
// The header registered for a native run-time type, or null.
INativeHeader* headerForType(const std::type_info& type);
// The header registered under a Java class name, or null.
INativeHeader* headerForName(const std::string& javaClassName);
