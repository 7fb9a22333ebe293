#pragma once

// How a surface is shaded: nine channels, each with a colour, an optional
// texture, a texture factor, a fade source and a source channel, kept in a
// property set under per-channel keys. Every effective change of a value
// takes a new stamp, which the caches of the material programs compare.

#include "core/notify/TimedModifiable.h"
#include "render/PropertySet.h"
#include "themath/Scalar.h"

#include <memory>

namespace render {

class ITexture;

namespace materialprops {

// Bit values, so that sets of channels are masks.
enum Channel : unsigned int {
  Ambient = 1,
  Diffuse = 2,
  Emission = 4,
  Specular = 8,
  Opacity = 16,
  Normal = 32,
  Channel64 = 64,
  Channel128 = 128,
  Shininess = 256,
};

// Where a channel takes its value when no full texture decides it.
enum ChannelFadeSrc : unsigned int {
  Vertex = 0,    // per-vertex values (vertex colours; for Normal the normals)
  Constant = 1,  // the channel's colour stored in the material
  Library = 2,   // a value supplied by a shader library
};

inline constexpr Channel kAllChannels[] = {Ambient, Diffuse,   Emission,   Specular, Opacity,
                                           Normal,  Channel64, Channel128, Shininess};

}  // namespace materialprops

// The keys of one channel.
struct MaterialChannelProps {
  template <class T>
  using Prop = PropertySet<unsigned int>::Prop<T>;

  Prop<themath::Scalar4<float>> color;
  Prop<std::shared_ptr<ITexture>> texture;
  Prop<float> factor;
  Prop<materialprops::ChannelFadeSrc> fadeSrc;
  Prop<materialprops::Channel> sourceChannel;
};

// The keys of a channel; a value that is none of the nine channels gives
// those of Diffuse.
const MaterialChannelProps& channelProps(unsigned int channel);

class Material : public TimedModifiable, public IPropertySetListener<unsigned int> {
 public:
  using Channel = materialprops::Channel;
  using FadeSrc = materialprops::ChannelFadeSrc;
  using Color = themath::Scalar4<float>;

  // The change code of every notice: a general change.
  static constexpr uint32_t kChanged = 0;

  Material();
  ~Material() override;
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  // With follow, the channel is first replaced by its source channel (one
  // step only).
  const Color& getColor(Channel channel, bool follow) const;
  const std::shared_ptr<ITexture>& getTexture(Channel channel, bool follow) const;
  float getFactor(Channel channel, bool follow) const;
  // Normal always takes its values from the vertices.
  FadeSrc getFadeSrc(Channel channel, bool follow) const;
  Channel getSourceChannel(Channel channel) const;
  // Whether the channel's value comes from the vertex data: not when it
  // follows another channel or is fully textured (a texture with factor
  // exactly 1); otherwise always for Normal, and for the others when the
  // fade source is Vertex.
  bool isVertexDriven(Channel channel, bool follow) const;

  void setColor(Channel channel, const Color& color);
  // An empty texture erases the channel's texture.
  void setTexture(Channel channel, const std::shared_ptr<ITexture>& texture);
  void setFactor(Channel channel, float factor);
  void setFadeSrc(Channel channel, FadeSrc source);
  void setSourceChannel(Channel channel, Channel source);

  const PropertySet<unsigned int>& props() const { return props_; }

  using TimedModifiable::modified;
  // A value seen through props changed: a new stamp and a notice.
  void propertyChanged(PropertySet<unsigned int>& set, const unsigned int& id) override;

 private:
  Channel followed(Channel channel, bool follow) const;

  PropertySet<unsigned int> props_;
};

// A new material whose diffuse colour comes from the vertex colours and whose
// ambient channel follows the diffuse channel.
std::shared_ptr<Material> makeDefaultMaterial();

// The process-wide default material, made on first use and never destroyed;
// scene objects and primitives without a material of their own use it. Any
// thread may hold and read it, so it is never changed, and change listeners
// register with it on the render thread only.
const std::shared_ptr<Material>& defaultMaterial();

}  // namespace render
