#pragma once

#include <string>

// The system's message text for an error number. Every text of a system error
// comes from here (strerror_r).
std::string systemErrorText(int error);
// The system's message text for the calling thread's last error (errno), as a
// wide string; empty when the text cannot be converted. Never fails.
std::wstring formatLastError();
