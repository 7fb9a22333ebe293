#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class INativeHeader;

// Process-wide registries of class descriptors. A name or type registered again keeps its first
// header.
void registerNativeHeader(INativeHeader* header, const std::string& javaClassName);
void registerNativeType(INativeHeader* header, const std::type_info& type);
// The header registered for a native run-time type, or null.
INativeHeader* headerForType(const std::type_info& type);
// The header registered under a Java class name, or null.
INativeHeader* headerForName(const std::string& javaClassName);
// Every header registered under a Java class name, ordered by the name.
std::vector<INativeHeader*> registeredHeaders();

// Marks a method handler at work on an object that the bridge holds only through its registry.
// An object removed from a registry meanwhile is released when the outermost handler returns, so
// a handler never runs on a destroyed object. Used under the interpreter lock, like the
// registries of objects.
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// Drops a registry's reference to an object: now, or after the running handlers.
void releaseAfterHandlers(std::shared_ptr<void> object);
