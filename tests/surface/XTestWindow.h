#pragma once

// An X window of the test's own on the process's display, as a toolkit
// would make it (default visual, not mapped). Include it after every other
// header: Xlib's macros (None, Bool, Status) clash with names elsewhere.

#include <string>

#include <X11/Xlib.h>

#include "gl/platform/Glx.h"

class XTestWindow {
 public:
  explicit XTestWindow(int width = 64, int height = 64) : display_(gl::glx::sharedDisplay()) {
    if (!display_) return;
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XSync(display_, False);
  }
  ~XTestWindow() {
    if (!window_) return;
    gl::glx::XErrorTrap trap(display_);
    XDestroyWindow(display_, window_);
  }
  XTestWindow(const XTestWindow&) = delete;
  XTestWindow& operator=(const XTestWindow&) = delete;

  gl::glx::Drawable id() const { return window_; }
  // The number of windows inside this one.
  unsigned children() const {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window_, &root, &parent, &list, &count)) return 0;
    if (list) XFree(list);
    return count;
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};
