#pragma once

// The surface that draws into an X window through a GL context of its own:
// the window the application's toolkit made (its id), a configuration chosen
// for the request, a context made on it (a debug context on request, sharing
// objects with another surface from the start when one is given), the
// adapter log and the swap interval.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "surface/ConcreteRenderSurface.h"
#include "surface/GLRenderContext.h"

namespace surface {

class RenderWindow : public ConcreteRenderSurface {
 public:
  // The result of a configuration choice: its id (0 = none) and whether it
  // was chosen by its attributes.
  struct PixelFormatChoice {
    int index = 0;
    bool byAttributes = false;
  };

  // Without a template: an empty record, no context. With a template that
  // has a window context: a context on the template's window with the
  // default request, sharing with the template, and the template's size.
  explicit RenderWindow(gl::RenderSurface* templateSurface = nullptr);
  ~RenderWindow() override;

  // Makes the context and logs the adapter. A failure goes to the context
  // error hook and gives false, and the surface is then not ready; only a
  // call from the wrong thread throws, as createContext does.
  bool initContext(gl::glx::Drawable window, const gl::PixelFormatSpec& request,
                   gl::RenderSurface* shareSurface);
  // Makes the context (destroying any previous one first); throws
  // std::runtime_error when it cannot. Throws gl::WrongThreadError, changing
  // nothing, unless the calling thread may make the contexts of the window's
  // group and of the share surface's current (RenderSurface::
  // requireRenderThread).
  void createContext(gl::glx::Drawable window, const gl::PixelFormatSpec& request,
                     gl::RenderSurface* shareSurface);
  // Releases everything made on the context and deletes the context; the
  // record keeps its window and configuration. Callers other than the
  // destructor call it on the render thread (requireRenderThread first).
  void destroyContext();

  // The configuration for the request: chosen by its attributes when the
  // request has samples or a pixel type other than RGBA and the server
  // serves it, else the best configuration of the window's visual.
  PixelFormatChoice choosePixelFormat(const gl::PixelFormatSpec& request, GLRenderContext& record);

  bool makeCurrent() override;
  bool makeCurrentForRelease() override;
  gl::RenderContext* renderContext() const override { return record_.get(); }
  GLRenderContext& record() const { return *record_; }
  bool swapBuffers() override;
  void setSwapInterval(int interval) override;
  int swapInterval() override;
  // Also fits the drawing window to the size (selector 1) when the context
  // draws into a window of its own inside the given one.
  bool setSize(int selector, const Size& size) override;
  std::shared_ptr<PBuffer> createPBuffer(const Size& size, bool largest,
                                         const gl::PixelFormatSpec& request,
                                         const std::optional<gl::PBufferTextureBinding>& binding,
                                         bool share) override;

 private:
  std::unique_ptr<GLRenderContext> record_;
};

// Where context errors go: the window and the error's text. The default
// writes "Error: <text>" to standard error.
using ContextErrorHook = std::function<void(gl::glx::Drawable window, const std::string& text)>;
// Installs a hook (an empty one restores the default); returns the previous.
ContextErrorHook setContextErrorHook(ContextErrorHook hook);
// Hands the exception's text to the hook.
void showContextError(gl::glx::Drawable window, const std::exception& error);

}  // namespace surface
