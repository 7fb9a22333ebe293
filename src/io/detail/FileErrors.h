#pragma once

// Errors of the file layer, raised as standard exceptions whose text is the
// translated message in the C run time's multibyte form.

#include "core/os/OsResult.h"

// Raises "Invalid file" when fd is the invalid-handle value -1.
void checkFileHandle(int fd);
// Raises "File Error: <system text of the error>" when the system call
// failed.
void checkFileCall(const OsStatus& status);
// Raises the translation of text.
[[noreturn]] void raiseTranslated(const wchar_t* text);
