/*
 * Maps each material channel to five property keys and reads or writes a material's values through
 * them. Getters and setters look the keys up with channelProps and go to the property set; getters
 * can first swap the channel for its source channel. The setters raise no notice themselves: the
 * set reports a change to propertyChanged, which passes it on as a change of the material. The
 * shared default material is built from the same setters.
 */
#include "render/Material.h"

#include "core/util/Runtime.h"

#include <bit>

namespace render {

namespace {

using materialprops::Channel;
using materialprops::ChannelFadeSrc;
using Color = themath::Scalar4<float>;

// Defaults make a channel its own source, with a constant fade source and no texture, so it
// follows nothing until told to.
MaterialChannelProps keys(Channel channel, unsigned color, Color colorDefault, unsigned texture,
                          unsigned factor, unsigned fadeSrc, unsigned sourceChannel) {
  return {{color, colorDefault},
          {texture, nullptr},
          {factor, 1.0f},
          {fadeSrc, materialprops::Constant},
          {sourceChannel, channel}};
}

// The channels' keys in the order of materialprops::kAllChannels. The ids
// are what the scene bindings and stored scenes use. Made on first use, so
// that static initializers elsewhere may already ask for them.
const MaterialChannelProps* keyTable() {
  static const MaterialChannelProps table[] = {
      keys(materialprops::Ambient, 2, {0.2f, 0.2f, 0.2f, 1}, 3, 4, 23, 24),
      keys(materialprops::Diffuse, 5, {1, 1, 1, 1}, 6, 7, 25, 26),
      keys(materialprops::Emission, 8, {0, 0, 0, 1}, 9, 10, 27, 28),
      keys(materialprops::Specular, 18, {0, 0, 0, 1}, 19, 20, 31, 32),
      keys(materialprops::Opacity, 12, {1, 1, 1, 1}, 13, 14, 29, 30),
      keys(materialprops::Normal, 295189422, {0, 0, 1, 0}, 11, 144127023, 111644563, 847725227),
      keys(materialprops::Channel64, 15, {0, 0, 0, 1}, 16, 7901082, 423986, 1143510842),
      keys(materialprops::Channel128, 178884483, {0, 0, 0, 0}, 0, 493882, 1652986, 126461755),
      keys(materialprops::Shininess, 21, {0, 0, 0, 1}, 125806655, 108405642, 3283635, 74981299),
  };
  return table;
}

}  // namespace

// Specular, 8, has three trailing zero bits and so takes row 3; 6 has two bits set and falls back
// to Diffuse. Reordering the rows would hand channels each other's keys.
const MaterialChannelProps& channelProps(unsigned int channel) {
  // A single bit from 1 to 256 is a channel; its bit number is its place in
  // the table.
  if (channel == 0 || channel > materialprops::Shininess || (channel & (channel - 1)) != 0) {
    channel = materialprops::Diffuse;
  }
  return keyTable()[std::countr_zero(channel)];
}

// The set holds this object as its listener, so the destructor has to take it off again.
Material::Material() : TimedModifiable(true) {
  props_.addListener(this);
}

Material::~Material() {
  props_.removeListener(this);
}

// One step only: if Ambient follows Diffuse and Diffuse follows Emission, Ambient reads Diffuse's
// own values.
Material::Channel Material::followed(Channel channel, bool follow) const {
  return follow ? getSourceChannel(channel) : channel;
}

const Material::Color& Material::getColor(Channel channel, bool follow) const {
  return props_.get(channelProps(followed(channel, follow)).color);
}

const std::shared_ptr<ITexture>& Material::getTexture(Channel channel, bool follow) const {
  return props_.get(channelProps(followed(channel, follow)).texture);
}

float Material::getFactor(Channel channel, bool follow) const {
  return props_.get(channelProps(followed(channel, follow)).factor);
}

// The Normal test comes after following, so a channel that follows Normal also answers Vertex,
// while a fade source stored for Normal is ignored.
Material::FadeSrc Material::getFadeSrc(Channel channel, bool follow) const {
  const Channel c = followed(channel, follow);
  if (c == materialprops::Normal) return materialprops::Vertex;
  return props_.get(channelProps(c).fadeSrc);
}

Material::Channel Material::getSourceChannel(Channel channel) const {
  return props_.get(channelProps(channel).sourceChannel);
}

// A texture with factor 0.5 does not settle the value, so the fade source still decides. Without
// follow, the source channel is not looked at.
bool Material::isVertexDriven(Channel channel, bool follow) const {
  if (follow && getSourceChannel(channel) != channel) return false;
  if (getFactor(channel, false) == 1.0f && getTexture(channel, false)) return false;
  if (channel == materialprops::Normal) return true;
  return props_.get(channelProps(channel).fadeSrc) == materialprops::Vertex;
}

void Material::setColor(Channel channel, const Color& color) {
  props_.set(channelProps(channel).color, color);
}

void Material::setTexture(Channel channel, const std::shared_ptr<ITexture>& texture) {
  props_.set(channelProps(channel).texture, texture);
}

void Material::setFactor(Channel channel, float factor) {
  props_.set(channelProps(channel).factor, factor);
}

void Material::setFadeSrc(Channel channel, FadeSrc source) {
  props_.set(channelProps(channel).fadeSrc, source);
}

void Material::setSourceChannel(Channel channel, Channel source) {
  props_.set(channelProps(channel).sourceChannel, source);
}

// The key is dropped, so listeners learn that something changed but not which value.
void Material::propertyChanged(PropertySet<unsigned int>& /*set*/, const unsigned int& /*id*/) {
  modified(kChanged);
}

// Here getFadeSrc(Ambient, true) gives Vertex by way of Diffuse, yet isVertexDriven(Ambient, true)
// is false because Ambient has another source.
std::shared_ptr<Material> makeDefaultMaterial() {
  auto material = std::make_shared<Material>();
  material->setSourceChannel(materialprops::Ambient, materialprops::Diffuse);
  material->setFadeSrc(materialprops::Diffuse, materialprops::Vertex);
  return material;
}

const std::shared_ptr<Material>& defaultMaterial() {
  static constinit runtime::Service<std::shared_ptr<Material>> material(runtime::Stage::Caches);
  return material.get([] { return new std::shared_ptr<Material>(makeDefaultMaterial()); });
}

}  // namespace render
