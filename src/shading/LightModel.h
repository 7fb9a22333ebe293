#pragma once

// The lighting of a scene: an ambient colour, light sources in the order
// they were added (each at most once) and optionally an image-based-lighting
// source. A scene puts its model into its render properties under
// lightModelKey(); the frame's prepare step writes it into a uniform block
// for shader programs (updateUniformBuffer), and the fixed-function programs
// get it as GL lighting (applyFixedFunction). Sources attached to the camera
// (headlights) follow it each time the block is written.

#include "core/notify/TimedModifiable.h"
#include "gl/PerGroup.h"
#include "render/PropertySet.h"
#include "render/RenderInfo.h"
#include "themath/Matrix4x4.h"
#include "themath/Scalar.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace render {
class ITexture;
}  // namespace render

namespace camera {
class Camera;
}  // namespace camera

namespace gl {
class IGPUBuffer;
class RenderSurface;
class SharedContext;
}  // namespace gl

namespace shading {

using render::ITexture;

namespace lightprogram {

inline constexpr int kMaxLights = 100;

// One light of the uniform block (std140).
struct LightSourceParameters {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float position[4];       // eye space
  float spotDirection[3];  // eye space
  float pad0;
  float spotParams[4];  // exponent, cut-off (radians), cos(cut-off) or -1, 0
  float atten[3];       // constant, linear, quadratic
  float pad1;
};
static_assert(sizeof(LightSourceParameters) == 112);

// The uniform block "LightModel" of the shader programs (std140).
struct LightModelParameters {
  float ambient[4];
  int32_t numLights;
  int32_t pad[3];
  LightSourceParameters lights[kMaxLights];
};
static_assert(sizeof(LightModelParameters) == 11232);
static_assert(offsetof(LightModelParameters, lights) == 32);

// Bytes of the block that hold a header and n lights.
constexpr std::size_t blockBytes(std::size_t n) {
  return offsetof(LightModelParameters, lights) + n * sizeof(LightSourceParameters);
}

}  // namespace lightprogram

// A light. Its values are kept in a property set; every effective change
// takes a new stamp and is announced as a general change (code 0), which
// the light models holding the source pass on.
class LightSource : public TimedModifiable {
 public:
  template <class T>
  using Prop = render::PropertySet<unsigned int>::Prop<T>;
  using Vec3 = themath::Scalar3<float>;
  using Vec4 = themath::Scalar4<float>;

  enum Flags : uint64_t {
    CameraAttached = 1,
    // With CameraAttached: a light from the eye's direction, not its point.
    Directional = 2,
    // Left out of the uniform block while image-based lighting is on.
    SkipUnderIbl = 4,
  };

  static const Prop<Vec4> position;  // w = 0: a direction towards the light
  static const Prop<Vec4> ambient;
  static const Prop<Vec4> diffuse;
  static const Prop<Vec4> specular;
  static const Prop<Vec3> attenuation;  // constant, linear, quadratic
  static const Prop<uint64_t> flags;
  static const Prop<bool> spot;
  static const Prop<Vec3> spotDirection;
  static const Prop<float> spotExponent;
  static const Prop<float> spotCutoff;  // radians

  // The change code of every notice: a general change.
  static constexpr uint32_t kChanged = 0;

  LightSource() : TimedModifiable(true) {}

  template <class T>
  const T& get(const Prop<T>& key) const {
    return props_.get(key);
  }
  // Stores the value; when the value seen changed, a new stamp and a
  // notice. Answers whether it changed.
  template <class T>
  bool set(const Prop<T>& key, const T& value) {
    if (render::propvalue::equal(props_.get(key), value)) return false;
    props_.set(key, value);
    modified(kChanged);
    return true;
  }

  // GL_LIGHT0 + index from this source, its position carried by the row-major
  // matrix p first (the current model-view matrix then applies as GL does).
  void applyFixedFunction(const themath::Matrix4x4<float>& p, int index) const;

 private:
  render::PropertySet<unsigned int> props_;
};

// An image-based-lighting source.
class IBLSource {
 public:
  virtual ~IBLSource() = default;
  virtual void prepare(gl::RenderSurface* surface, float time) = 0;
  virtual std::shared_ptr<ITexture> irradianceMap() = 0;
  virtual std::shared_ptr<ITexture> prefilterMap() = 0;
  // World directions to the environment's directions, row-major.
  virtual std::array<float, 9> transform() = 0;
};

// The uniform buffer the block is written into, one per context group.
class ILightBlockBuffer {
 public:
  virtual ~ILightBlockBuffer() = default;
  // Makes the buffer one block long, its old contents discarded, and maps
  // its first `bytes` bytes for writing; null when that fails.
  virtual void* map(std::size_t bytes) = 0;
  virtual void unmap() = 0;
  // The surface of the group whose context the next map writes through. A group's buffer
  // outlives the surface that made it (an off-screen buffer drawn once and dropped), so every
  // frame names its own surface.
  virtual void useSurface(gl::RenderSurface& /*surface*/) {}
  // The GPU buffer the programs bind to the "LightModel" block; null for a
  // block kept elsewhere.
  virtual std::shared_ptr<gl::IGPUBuffer> gpuBuffer() const { return nullptr; }
};

// Makes the block buffer of the surface's group; a maker that answers null
// leaves the block unwritten.
using LightBlockBufferMaker = std::shared_ptr<ILightBlockBuffer> (*)(gl::RenderSurface& surface);
// The block in a GL uniform buffer (gl::GLBuffer of one block): the maker of
// the process unless another is installed.
std::shared_ptr<ILightBlockBuffer> makeGLLightBlockBuffer(gl::RenderSurface& surface);
// Installs a maker; null puts the GL maker back.
void setLightBlockBufferMaker(LightBlockBufferMaker maker);

class LightModel : public TimedModifiable {
 public:
  using Vec4 = themath::Scalar4<float>;

  // The change code of every notice: a general change.
  static constexpr uint32_t kChanged = 0;

  LightModel();
  ~LightModel() override;
  LightModel(const LightModel&) = delete;
  LightModel& operator=(const LightModel&) = delete;

  const Vec4& ambient() const { return ambient_; }
  void setAmbient(const Vec4& ambient);

  // False when the source is in the model already; otherwise appended and
  // listened to.
  bool addSource(const std::shared_ptr<LightSource>& source);
  const std::vector<std::shared_ptr<LightSource>>& sources() const { return sources_; }

  void setIblSource(const std::shared_ptr<IBLSource>& source);
  const std::shared_ptr<IBLSource>& iblSource() const { return ibl_; }
  // An IBL source is set and offers both its maps.
  bool hasImageBasedLighting() const;
  // The eye-to-map rotation of the last fixed-function lighting with a
  // camera, row-major.
  std::array<float, 9> viewToIbl() const;

  // Moves the camera-attached sources to the camera and writes the block
  // into the uniform buffer of the surface's group (when a buffer maker is
  // installed). Sources past the block's hundred are left out. The render
  // threads of several groups may update one model at once (the default
  // model is every scene's): the move and the write of the block are one
  // step under the model's lock.
  void updateUniformBuffer(const render::PrepareInfo& info);
  // The block buffer of a group, once written there; null before.
  std::shared_ptr<ILightBlockBuffer> uniformBuffer(const gl::SharedContext* group) const;
  // The block buffer of the surface's group holding the lights as the
  // camera sees them, for a drawing with that camera: written first when
  // the group's block was never written or holds the lights of another view
  // (several cameras drawing in one group, a renderer drawn without a
  // preparation of its own) or of an older state of the model. A camera that
  // shares the view of the one the block was written for (a clone that only
  // adds a model transform) takes the block as it is. Without a camera, the
  // block as it stands; null when no buffer could be made.
  std::shared_ptr<ILightBlockBuffer> blockForDrawing(gl::RenderSurface& surface,
                                                     const camera::Camera* camera);

  // Fills a block: what updateUniformBuffer maps and writes, for a model-to-
  // eye matrix (row-major). Camera-attached sources are not moved here.
  // Answers the number of lights written.
  int writeBlock(lightprogram::LightModelParameters& block,
                 const themath::Matrix4x4<double>& modelToEye, std::size_t count) const;

  // GL lighting from the model: GL_LIGHTING on, the model's options and
  // ambient colour, and as many sources as the context has lights; the
  // camera-attached sources are moved to the drawing's camera first, under
  // the model's lock, since another group's thread may have moved them to
  // its own since this frame's update.
  void applyFixedFunction(const render::irenderable::RInfo& info);
  // What a caller pushes before applyFixedFunction.
  static int32_t attribBits();

 private:
  // The block of one group and the view it holds the lights for.
  struct GroupBlock {
    std::shared_ptr<ILightBlockBuffer> buffer;
    bool written = false;
    // The world-to-eye matrix of the camera the block was written for, and
    // the model's stamp after that write.
    themath::Matrix4x4<double> worldToEye{};
    std::uint64_t stamp = 0;
  };

  // The caller holds the lock.
  void moveAttached(const camera::Camera& camera, std::size_t count);
  // The group's record with its buffer, made on first use; null when the
  // surface has no group or no buffer could be made. The caller holds the
  // lock.
  GroupBlock* blockFor(gl::RenderSurface& surface);
  // Moves the attached sources to the camera and writes the block. The
  // caller holds the lock.
  void writeGroupBlock(GroupBlock& block, const camera::Camera& camera, std::size_t count);

  // Guards what drawing writes: the attached sources' moves, the groups'
  // buffers and the eye-to-map rotation.
  mutable std::mutex mutex_;

  Vec4 ambient_{0, 0, 0, 0};
  std::shared_ptr<IBLSource> ibl_;
  std::array<float, 9> viewToIbl_{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::shared_ptr<LightSource>> sources_;
  std::unordered_set<const LightSource*> members_;
  gl::PerGroup<GroupBlock> blocks_;
};

// The process-wide default: ambient (0.2, 0.2, 0.2, 1) and one headlight at
// the eye (flags CameraAttached | SkipUnderIbl). Made on first use.
const std::shared_ptr<LightModel>& defaultLightModel();

// The light model of the render properties (id 14; its default is the
// process-wide default model).
const render::PropertySet<unsigned int>::Prop<std::shared_ptr<LightModel>>& lightModelKey();
// The light model in force for a drawing; may be empty.
const std::shared_ptr<LightModel>& lightModelOf(const render::irenderable::RInfo& info);

// The light mode of a program request: 0 without a model, 3 with image-based
// lighting, else 1.
uint64_t lightModeOf(const std::shared_ptr<LightModel>& model);

}  // namespace shading
