/*
 * Keeps a scene's ambient colour, light sources and optional image-based light, and hands them to
 * OpenGL by two routes. Shader programs read a uniform block kept per context group, which is
 * written either ahead of drawing or on demand when the stored one no longer fits. The
 * fixed-function route sends the same sources through glLight calls. Both routes first move the
 * camera-attached sources to the current camera, so the sources themselves change while a frame is
 * prepared. The model's mutex covers the group blocks and the view-to-environment matrix.
 */
#include "shading/LightModel.h"

#include "camera/Camera.h"
#include "core/util/Runtime.h"
#include "gl/GLInfo.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

namespace shading {

using Vec3 = LightSource::Vec3;
using Vec4 = LightSource::Vec4;

// With w 0 the default position is a direction: light arriving from +z rather than from a point.
const LightSource::Prop<Vec4> LightSource::position{184039327, {0, 0, 1, 0}};
const LightSource::Prop<Vec4> LightSource::ambient{30963, {0, 0, 0, 1}};
const LightSource::Prop<Vec4> LightSource::diffuse{42995, {1, 1, 1, 1}};
const LightSource::Prop<Vec4> LightSource::specular{196647539, {1, 1, 1, 1}};
// The components are the constant, linear and quadratic factors, so the default 1, 0, 0 gives no
// fall-off with distance.
const LightSource::Prop<Vec3> LightSource::attenuation{463423, {1, 0, 0}};
const LightSource::Prop<uint64_t> LightSource::flags{1110936483, 0};
const LightSource::Prop<bool> LightSource::spot{2327665, false};
const LightSource::Prop<Vec3> LightSource::spotDirection{38498975, {0, 0, -1}};
const LightSource::Prop<float> LightSource::spotExponent{698747, 0.0f};
// In radians; the default is 60 degrees.
const LightSource::Prop<float> LightSource::spotCutoff{492474, 1.0471976f};

namespace {

// Atomic, because the maker may be replaced on one thread while another is creating a block.
std::atomic<LightBlockBufferMaker> gBufferMaker{&makeGLLightBlockBuffer};

void copy4(float* to, const Vec4& v) {
  to[0] = v.x;
  to[1] = v.y;
  to[2] = v.z;
  to[3] = v.w;
}

// The upper 3×3 of the inverse transpose of a row-major 4×4, row-major; the
// upper 3×3 itself when the matrix is singular.
std::array<double, 9> normalMatrix(const themath::Matrix4x4<double>& m) {
  themath::Matrix4x4<double> n = m;
  // The inversion works in place, so a failed one is undone by copying m back. The indices below
  // leave out 3, 7 and 11, the translation column.
  if (!themath::inverseTranspose4x4(n)) n = m;
  return {n[0], n[1], n[2], n[4], n[5], n[6], n[8], n[9], n[10]};
}

std::array<double, 3> apply3(const std::array<double, 9>& m, double x, double y, double z) {
  return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
          m[6] * x + m[7] * y + m[8] * z};
}

}  // namespace

// OpenGL transforms a light's position and spot direction by the model-view matrix current at the
// call, so that matrix must be loaded beforehand. p is applied to the position before OpenGL sees
// it.
void LightSource::applyFixedFunction(const themath::Matrix4x4<float>& p, int index) const {
  const GLenum light = GL_LIGHT0 + index;
  const Vec4& pos = get(position);
  const auto carried = themath::apply4x4(p, {pos.x, pos.y, pos.z, pos.w});
  glLightfv(light, GL_POSITION, carried.data());
  float c[4];
  copy4(c, get(ambient));
  glLightfv(light, GL_AMBIENT, c);
  copy4(c, get(diffuse));
  glLightfv(light, GL_DIFFUSE, c);
  copy4(c, get(specular));
  glLightfv(light, GL_SPECULAR, c);
  const Vec3& att = get(attenuation);
  glLightf(light, GL_CONSTANT_ATTENUATION, att.x);
  glLightf(light, GL_LINEAR_ATTENUATION, att.y);
  glLightf(light, GL_QUADRATIC_ATTENUATION, att.z);
  // OpenGL wants degrees: the default 1.0471976 becomes 60. The special value 180 turns the cone
  // off for a source that is no spot.
  glLightf(light, GL_SPOT_CUTOFF, get(spot) ? get(spotCutoff) * 180.0f / 3.1415927f : 180.0f);
  glLightf(light, GL_SPOT_EXPONENT, get(spotExponent));
  const Vec3& dir = get(spotDirection);
  const float d[3] = {dir.x, dir.y, dir.z};
  glLightfv(light, GL_SPOT_DIRECTION, d);
}

// Null restores the OpenGL maker. Groups that already have a buffer keep it; a new maker serves
// only later creations.
void setLightBlockBufferMaker(LightBlockBufferMaker maker) {
  gBufferMaker.store(maker != nullptr ? maker : &makeGLLightBlockBuffer);
}

LightModel::LightModel() : TimedModifiable(true) {}

LightModel::~LightModel() {
  // Sources are shared and may outlive the model, and they hold it as a raw listener pointer,
  // which must not dangle.
  for (const auto& source : sources_) source->removeListener(this);
}

void LightModel::setAmbient(const Vec4& ambient) {
  // An equal colour returns before modified, so setting the same value again reports no change.
  if (render::propvalue::equal(ambient, ambient_)) return;
  ambient_ = ambient;
  modified(kChanged);
}

bool LightModel::addSource(const std::shared_ptr<LightSource>& source) {
  // Null and already added sources are refused. The set holds raw pointers, which stay valid
  // because sources_ shares ownership.
  if (!source || !members_.insert(source.get()).second) return false;
  sources_.push_back(source);
  source->addListener(this);
  modified(kChanged);
  return true;
}

void LightModel::setIblSource(const std::shared_ptr<IBLSource>& source) {
  if (source == ibl_) return;
  ibl_ = source;
  modified(kChanged);
}

bool LightModel::hasImageBasedLighting() const {
  // Both maps are needed; with only one, the model counts as having plain lights.
  return ibl_ && ibl_->irradianceMap() && ibl_->prefilterMap();
}

// Callers clamp count to the number of sources, since the loop indexes without a check. Sources
// lacking the CameraAttached flag are left alone.
void LightModel::moveAttached(const camera::Camera& camera, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    LightSource& source = *sources_[i];
    const uint64_t f = source.get(LightSource::flags);
    if ((f & LightSource::CameraAttached) == 0) continue;
    const auto view = camera.viewDirection(camera::ModelSpace);
    if (f & LightSource::Directional) {
      // The position points towards the light, hence the negated view direction: a view along (0,
      // 0, -1) gives (0, 0, 1, 0).
      source.set(LightSource::position,
                 Vec4{float(-view[0]), float(-view[1]), float(-view[2]), 0.0f});
    } else {
      const auto eye = camera.eyePosition();
      source.set(LightSource::position, Vec4{float(eye[0]), float(eye[1]), float(eye[2]), 1.0f});
    }
    if (source.get(LightSource::spot)) {
      const double len = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
      // A zero-length view direction leaves the previous spot direction instead of dividing by
      // zero.
      if (len > 0) {
        source.set(LightSource::spotDirection,
                   Vec3{float(view[0] / len), float(view[1] / len), float(view[2] / len)});
      }
    }
  }
}

// Fills the block with eye-space lights and returns how many were written, which may be fewer than
// count.
int LightModel::writeBlock(lightprogram::LightModelParameters& block,
                           const themath::Matrix4x4<double>& modelToEye, std::size_t count) const {
  copy4(block.ambient, ambient_);
  const bool ibl = hasImageBasedLighting();
  const auto normals = normalMatrix(modelToEye);
  count = std::min({count, sources_.size(), std::size_t(lightprogram::kMaxLights)});
  int written = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const LightSource& source = *sources_[i];
    // Skipped sources leave no gap: of three sources with the middle one skipped, the first and
    // third fill entries 0 and 1, and numLights becomes 2. Entries past numLights are not written.
    if (ibl && (source.get(LightSource::flags) & LightSource::SkipUnderIbl)) continue;
    lightprogram::LightSourceParameters& e = block.lights[written++];
    copy4(e.ambient, source.get(LightSource::ambient));
    copy4(e.diffuse, source.get(LightSource::diffuse));
    copy4(e.specular, source.get(LightSource::specular));
    const Vec4& p = source.get(LightSource::position);
    const auto eyePos = themath::apply4x4(modelToEye, {p.x, p.y, p.z, p.w});
    for (int k = 0; k < 4; ++k) e.position[k] = float(eyePos[k]);
    const Vec3& d = source.get(LightSource::spotDirection);
    const auto eyeDir = apply3(normals, d.x, d.y, d.z);
    for (int k = 0; k < 3; ++k) e.spotDirection[k] = float(eyeDir[k]);
    const float cutoff = source.get(LightSource::spotCutoff);
    e.spotParams[0] = source.get(LightSource::spotExponent);
    e.spotParams[1] = cutoff;
    // The cone limit is stored as a cosine, 0.5 for the default 60 degrees. For a source that is
    // no spot, -1 is the cosine of 180 degrees, so the cone takes in every direction.
    e.spotParams[2] = source.get(LightSource::spot) ? std::cos(cutoff) : -1.0f;
    e.spotParams[3] = 0.0f;
    const Vec3& a = source.get(LightSource::attenuation);
    e.atten[0] = a.x;
    e.atten[1] = a.y;
    e.atten[2] = a.z;
  }
  block.numLights = written;
  return written;
}

// Called with mutex_ held. Returns null when the surface has no shared context or no buffer could
// be made, so a returned block has a buffer.
LightModel::GroupBlock* LightModel::blockFor(gl::RenderSurface& surface) {
  const gl::SharedContext* group = surface.sharedContext();
  if (group == nullptr) return nullptr;
  GroupBlock& block = blocks_.get(*group, [] { return std::make_unique<GroupBlock>(); });
  if (block.buffer) {
    block.buffer->useSurface(surface);
    return &block;
  }
  // Made on the group's first write; a maker that answered nothing is asked
  // again at the next.
  const LightBlockBufferMaker maker = gBufferMaker.load();
  if (maker != nullptr) block.buffer = maker(surface);
  return block.buffer ? &block : nullptr;
}

// Called with mutex_ held. The attached sources move first, so that both the written data and the
// time stamp below include their new places.
void LightModel::writeGroupBlock(GroupBlock& block, const camera::Camera& camera,
                                 std::size_t count) {
  moveAttached(camera, count);
  // The mapping is sized for count lights, so writeBlock must get the same count or it could write
  // past the end.
  auto* mapped = static_cast<lightprogram::LightModelParameters*>(
      block.buffer->map(lightprogram::blockBytes(count)));
  if (mapped == nullptr) {
    // A failed mapping marks the block unwritten, which makes the next blockForDrawing try again.
    block.written = false;
    return;
  }
  writeBlock(*mapped, camera.getMatrix(camera::ModelSpace, camera::EyeSpace), count);
  block.buffer->unmap();
  block.written = true;
  // The view matrix and modification time are what blockForDrawing compares to decide whether this
  // content can be reused.
  block.worldToEye = camera.getMatrix(camera::WorldSpace, camera::EyeSpace);
  block.stamp = modTime().value();
}

std::shared_ptr<ILightBlockBuffer> LightModel::uniformBuffer(const gl::SharedContext* group) const {
  const std::lock_guard lock(mutex_);
  const GroupBlock* block = blocks_.find(group);
  return block != nullptr ? block->buffer : nullptr;
}

// Writes the block without checking whether it is current. The image-based light is prepared even
// when there is no camera.
void LightModel::updateUniformBuffer(const render::PrepareInfo& info) {
  if (ibl_) ibl_->prepare(info.surface, info.time);
  const std::size_t n = std::min(sources_.size(), std::size_t(lightprogram::kMaxLights));
  if (!info.camera) return;
  const camera::Camera& camera = *info.camera;
  camera.validate();
  const std::lock_guard lock(mutex_);
  GroupBlock* block = info.surface ? blockFor(*info.surface) : nullptr;
  if (block == nullptr) {
    // Without a block the attached sources still follow the camera; otherwise writeGroupBlock
    // moves them.
    moveAttached(camera, n);
    return;
  }
  writeGroupBlock(*block, camera, n);
}

std::shared_ptr<ILightBlockBuffer> LightModel::blockForDrawing(gl::RenderSurface& surface,
                                                               const camera::Camera* camera) {
  // Without a camera nothing can be rewritten, so the group's existing buffer is returned as it
  // stands, or null. uniformBuffer takes mutex_ itself, so this call comes before the lock.
  if (camera == nullptr) return uniformBuffer(surface.sharedContext());
  camera->validate();
  const std::lock_guard lock(mutex_);
  GroupBlock* block = blockFor(surface);
  if (block == nullptr) return nullptr;
  // The block holds eye-space lights: it serves every camera with the same
  // view of the world, whatever model transform the camera adds.
  const bool current = block->written && block->stamp == modTime().value() &&
                       block->worldToEye == camera->getMatrix(camera::WorldSpace, camera::EyeSpace);
  if (!current) {
    writeGroupBlock(*block, *camera,
                    std::min(sources_.size(), std::size_t(lightprogram::kMaxLights)));
  }
  return block->buffer;
}

std::array<float, 9> LightModel::viewToIbl() const {
  const std::lock_guard lock(mutex_);
  return viewToIbl_;
}

// Sends the lights as fixed-function state and refreshes viewToIbl_, which keeps its last value
// when there is no camera or no image-based lighting.
void LightModel::applyFixedFunction(const render::irenderable::RInfo& info) {
  const camera::Camera* camera = info.camera.get();
  // OpenGL guarantees at least eight lights, so this holds when no surface can tell the real
  // limit.
  int maxLights = 8;
  if (info.surface != nullptr) maxLights = info.surface->glInfo().maxLights;
  const std::lock_guard lock(mutex_);
  if (camera != nullptr) {
    // A negative limit is raised to 0 first; cast straight to an unsigned size it would become
    // huge and let every source through.
    moveAttached(*camera, std::min(sources_.size(), std::size_t(std::max(maxLights, 0))));
  }
  if (camera != nullptr && hasImageBasedLighting()) {
    const auto t = ibl_->transform();
    const auto n = normalMatrix(camera->getMatrix(camera::EyeSpace, camera::WorldSpace));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // Row-major product of the environment transform and the eye-to-world normal matrix: a
        // vector is first turned from eye to world space, then into the environment's space.
        viewToIbl_[3 * r + c] =
            float(t[3 * r] * n[c] + t[3 * r + 1] * n[3 + c] + t[3 * r + 2] * n[6 + c]);
      }
    }
  }
  glEnable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  float a[4];
  copy4(a, ambient_);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
  themath::Matrix4x4<float> p = themath::identity4x4<float>();
  // Without a camera or an inverse model transform, p stays the identity and positions pass
  // unchanged.
  if (camera != nullptr && camera->inverseModelTransform() != nullptr) {
    const auto& m = *camera->inverseModelTransform();
    for (int k = 0; k < 16; ++k) p[k] = float(m[k]);
  }
  for (int i = 0; i < maxLights && std::size_t(i) < sources_.size(); ++i) {
    glEnable(GL_LIGHT0 + i);
    sources_[i]->applyFixedFunction(p, i);
  }
}

int32_t LightModel::attribBits() {
  // This group covers the lighting switches, light model settings and light parameters that
  // applyFixedFunction sets, so pushing it beforehand lets them be restored.
  return GL_LIGHTING_BIT;
}

const std::shared_ptr<LightModel>& defaultLightModel() {
  static constinit runtime::Service<std::shared_ptr<LightModel>> model(runtime::Stage::Caches);
  return model.get([] {
    auto m = std::make_shared<LightModel>();
    m->setAmbient({0.2f, 0.2f, 0.2f, 1.0f});
    auto headlight = std::make_shared<LightSource>();
    // Directional is not set, so moveAttached places this light at the eye as a point light. Under
    // image-based lighting writeBlock leaves it out.
    headlight->set(LightSource::flags,
                   uint64_t(LightSource::CameraAttached | LightSource::SkipUnderIbl));
    m->addSource(headlight);
    return new std::shared_ptr<LightModel>(std::move(m));
  });
}

const render::PropertySet<unsigned int>::Prop<std::shared_ptr<LightModel>>& lightModelKey() {
  using Key = render::PropertySet<unsigned int>::Prop<std::shared_ptr<LightModel>>;
  // Its default holds the default model, so it lives and ends with it.
  static constinit runtime::Service<Key> key(runtime::Stage::Caches);
  return key.get([] { return new Key{14, defaultLightModel()}; });
}

const std::shared_ptr<LightModel>& lightModelOf(const render::irenderable::RInfo& info) {
  // The function returns a reference, so the null answer needs an object that outlives the call.
  static const std::shared_ptr<LightModel> none;
  if (!info.properties) return none;
  return info.properties->get(lightModelKey());
}

// 0 means no model, 1 plain lights and 3 lights with image-based lighting.
uint64_t lightModeOf(const std::shared_ptr<LightModel>& model) {
  if (!model) return 0;
  return model->hasImageBasedLighting() ? 3 : 1;
}

}  // namespace shading
