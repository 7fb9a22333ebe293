#include "surface/PBuffer.h"

#include <string>
#include <utility>

#include "core/text/Log.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/SharedContext.h"
#include "gl/platform/GLXExtensions.h"

namespace surface {

PBuffer::PBuffer(gl::RenderSurface* parent)
    : gl::Resource(true), parent_(parent), record_(std::make_unique<GLRenderContext>(this)) {}

PBuffer::~PBuffer() {
  release(owner());
}

bool PBuffer::create(const Size& size, bool largest, const gl::PixelFormatSpec& request,
                     const std::optional<gl::PBufferTextureBinding>& binding, bool share) {
  // A pbuffer made again while its own context is current: the call deletes
  // that context, so the new one takes its place as the current context
  // (the scopes of the call never make a deleted context current again).
  const bool ownCurrent =
      record_->hasContext() && gl::glx::currentBinding().context == record_->context();
  if (!makeSurface(size, largest, request, binding, share)) return false;
  if (ownCurrent) makeCurrent();
  return true;
}

bool PBuffer::makeSurface(const Size& size, bool largest, const gl::PixelFormatSpec& request,
                          const std::optional<gl::PBufferTextureBinding>& binding, bool share) {
  if (!parent_) return false;
  const auto* parentRecord = dynamic_cast<const GLRenderContext*>(parent_->renderContext());
  if (!parentRecord || !parentRecord->hasContext()) return false;
  gl::MakeCurrentScope parentScope(*parent_);
  if (!parentScope.made) return false;

  const std::shared_ptr<gl::GLXExtensions> glxExt = parent_->glxExtensions();
  if (!glxExt || !glxExt->pbuffer.available || !glxExt->pixelFormat.available) return false;
  // GLX cannot bind a pbuffer as a texture (the table's row is never
  // available); the codes are still checked as the driver would.
  if (binding) {
    if (!glxExt->renderTexture.available) return false;
    if (binding->format != 5 && binding->format != 6) return false;
    if (binding->target != 0 && binding->target != 1 && binding->target != 3) return false;
  }
  if (size.first <= 0 || size.second <= 0) return false;

  const int extra[] = {gl::glx::attr::DrawableType, gl::glx::attr::PbufferBit};
  const int index = chooseARBPixelFormat(*parentRecord, glxExt.get(), request, extra, 2);
  if (index == 0) return false;

  // Owned here until it replaces the surface's record: a failure frees it
  // with everything it made.
  auto record = std::make_unique<GLRenderContext>(this);
  record->setArbFormatIndex(index);
  record->setConfig(gl::glx::configById(record->display(), record->screen(), index));
  if (!record->attachPbuffer(size.first, size.second, largest, record->lastError())) return false;
  const std::pair<int, int> made = record->drawableSize();
  if (made.first <= 0 || made.second <= 0) return false;
  if (!largest && made != size) return false;

  gl::glx::Context shareContext = share ? parentRecord->context() : nullptr;
  gl::glx::Context context = record->newContext(shareContext, false, record->lastError());
  if (!context && shareContext) {
    logFormat(LogSeverity::warning, "Could not share lists between contexts.  Error %d.",
              record->lastErrorCode());
    shareContext = nullptr;
    context = record->newContext(nullptr, false, record->lastError());
  }
  if (!context) return false;
  record->setContext(context);

  // The pbuffer made before goes first: releasing it leaves any group it
  // shared, so the new one joins the parent's group only after.
  gl::SharedContext* parentGroup = parent_->group().get();
  release(owner());
  if (shareContext) shareGroupWith(*parent_);
  ensureCreated(parentGroup, true);

  record_ = std::move(record);
  setSize(1, made);
  initContextObjects();

  const std::shared_ptr<gl::GLExtensions> parentGl = parent_->glExtensions();
  if (request.samples > 0 && parentGl && parentGl->ARB_multisample.available) {
    gl::MakeCurrentScope scope(*this);
    if (scope.made) glEnable(GL_MULTISAMPLE_ARB);
  }
  return true;
}

void PBuffer::release(gl::SharedContext* group) {
  if (group && owner() == group) gl::Resource::detach(group);
  if (group && owner() && owner() != group) return;
  releaseSurface();
}

void PBuffer::detach(gl::SharedContext* group) {
  if (!group || owner() != group) return;
  // Off the group's list first: the surface's own release below may make
  // the group release its resources again, and must not find this one.
  gl::Resource::detach(group);
  releaseSurface();
}

void PBuffer::releaseSurface() {
  if (releasing_) return;
  releasing_ = true;
  if (isReady()) releaseContextObjects();
  // The record's destructor deletes the context and destroys the pbuffer;
  // GLX needs no context current for either.
  record_ = std::make_unique<GLRenderContext>(this);
  releasing_ = false;
}

bool PBuffer::makeCurrent() {
  if (!isReady()) return false;
  if (gl::glx::currentBinding().context == record_->context()) return true;
  return record_->makeCurrent();
}

bool PBuffer::makeCurrentForRelease() {
  if (!record_->hasContext()) return false;
  return record_->makeCurrentForRelease();
}

std::shared_ptr<PBuffer> PBuffer::createPBuffer(
    const Size& size, bool largest, const gl::PixelFormatSpec& request,
    const std::optional<gl::PBufferTextureBinding>& binding, bool share) {
  if (!parent_) return nullptr;
  return parent_->createPBuffer(size, largest, request, binding, share);
}

}  // namespace surface
