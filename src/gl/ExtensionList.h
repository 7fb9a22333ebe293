#pragma once

// Presence of an extension in a driver's extension string.

#include <string_view>

namespace gl {

// Whether `name` is one of the blank-separated names of `list`. Only a whole
// name counts: "GL_ARB_texture_compression" is not found in a list that holds
// only "GL_ARB_texture_compression_bptc". A name given without its "GL_"
// prefix ("ARB_timer_query") also matches the prefixed name. An empty name is
// never listed.
bool isExtensionListed(std::string_view list, std::string_view name);

}  // namespace gl
