#pragma once

#include <string>
#include <string_view>

// The folder of libvandrile_jni.so (the module holding this code), with its
// last separator; empty when the path has none.
const std::string& exeFolder();
// Up to and including the last '/' or '\\'; empty when there is neither.
std::string_view pathFolder(std::string_view path);
// After the last '/' or '\\'; the whole path when there is neither.
std::string_view pathFileName(std::string_view path);
// The path under which a library or support file of the program is looked
// for: the first existing candidate in the library folders ("lib" under
// exeFolder), else the candidate in the first of them.
std::string resolveLibPath(const std::string& name);
