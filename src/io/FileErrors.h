#pragma once

// Errors of the file layer, raised as standard exceptions whose text is the
// translated message in the C run time's multibyte form.

// Raises "Invalid file" when fd is the invalid-handle value -1.
void checkFileHandle(int fd);
// Raises "File Error: <system text of errno>" when success is false.
void checkFileCall(bool success);
// Raises the translation of text.
[[noreturn]] void raiseTranslated(const wchar_t* text);
