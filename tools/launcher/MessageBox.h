#pragma once

#include <string_view>

// The launcher's message boxes. Without a desktop to show them on, a box is
// written to standard error as "caption: text" followed by a line break; a
// graphical build replaces MessageBox.cpp and keeps every caller and text.
void showMessageBox(std::string_view caption, std::string_view text);
