/*
 * Checks a material's per-channel properties: which key ids and defaults each channel has, when a
 * set counts as a change, and how reads are redirected to another channel. Each test writes
 * through the setters and reads back through getters whose last flag selects between the channel's
 * own value and that of its source channel. Tests build their own material, except the last, which
 * looks at the instance the whole process shares and therefore only reads it.
 */
#include "render/Material.h"

#include "render/ITexture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

// A texture that is never drawn: the material only holds it.
class HeldTexture : public render::ITexture {
 public:
  bool hasAlpha() const override { return false; }
  bool bind(gl::RenderSurface*) override { return true; }
  void unbind() override {}
  int channelCount() const override { return 0; }
  std::int32_t internalFormat(gl::SharedContext*) const override { return 0; }
  std::uint32_t target() const override { return 0; }
  themath::Scalar2<unsigned int> size() const override { return {}; }
  void setParams(const render::TexParams&) override {}
  render::TexParams getParams() const override { return {}; }
  // The visitor is not called, so code that walks the pixels of this texture sees none.
  void forEachPixel(const PixelVisitor&, bool) override {}
};

using namespace render::materialprops;
using Color = themath::Scalar4<float>;

// Compares exactly, without a tolerance, which works because the tests read back the same float
// literals they stored. As with plain floats, -0.0 matches 0.0.
bool same(const Color& a, const Color& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

struct ModRecorder : IModifiedListener {
  std::vector<uint32_t> codes;
  void modified(Modifiable*, uint32_t code) override { codes.push_back(code); }
};

// Holds the expected ids of one channel. Only the colour default differs from row to row; the
// other defaults follow one rule for all channels and are checked in the loop.
struct KeyRow {
  Channel channel;
  unsigned color, texture, factor, fadeSrc, sourceChannel;
  Color colorDefault;
};

TEST(Material, KeyTable) {
  const std::vector<KeyRow> rows = {
      {Ambient, 2, 3, 4, 23, 24, {0.2f, 0.2f, 0.2f, 1}},
      {Diffuse, 5, 6, 7, 25, 26, {1, 1, 1, 1}},
      {Emission, 8, 9, 10, 27, 28, {0, 0, 0, 1}},
      {Specular, 18, 19, 20, 31, 32, {0, 0, 0, 1}},
      {Opacity, 12, 13, 14, 29, 30, {1, 1, 1, 1}},
      {Normal, 295189422, 11, 144127023, 111644563, 847725227, {0, 0, 1, 0}},
      {Channel64, 15, 16, 7901082, 423986, 1143510842, {0, 0, 0, 1}},
      {Channel128, 178884483, 0, 493882, 1652986, 126461755, {0, 0, 0, 0}},
      {Shininess, 21, 125806655, 108405642, 3283635, 74981299, {0, 0, 0, 1}},
  };
  // Lives outside the loop, so an id fails whether it repeats within one channel or across two.
  std::set<unsigned> ids;
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.channel);
    const render::MaterialChannelProps& keys = render::channelProps(row.channel);
    EXPECT_EQ(keys.color.id, row.color);
    EXPECT_EQ(keys.texture.id, row.texture);
    EXPECT_EQ(keys.factor.id, row.factor);
    EXPECT_EQ(keys.fadeSrc.id, row.fadeSrc);
    EXPECT_EQ(keys.sourceChannel.id, row.sourceChannel);
    EXPECT_TRUE(same(keys.color.defaultValue, row.colorDefault));
    EXPECT_EQ(keys.texture.defaultValue, nullptr);
    EXPECT_EQ(keys.factor.defaultValue, 1.0f);
    EXPECT_EQ(keys.fadeSrc.defaultValue, Constant);
    EXPECT_EQ(keys.sourceChannel.defaultValue, row.channel);
    for (unsigned id : {row.color, row.texture, row.factor, row.fadeSrc, row.sourceChannel}) {
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " used twice";
    }

    // A new material reads the defaults, each channel its own source.
    render::Material m;
    EXPECT_TRUE(same(m.getColor(row.channel, true), row.colorDefault));
    EXPECT_EQ(m.getFactor(row.channel, true), 1.0f);
    // Normal's key defaults to Constant like the others, yet the getter answers Vertex: the
    // exception sits in the read, not in the key table.
    EXPECT_EQ(m.getFadeSrc(row.channel, false), row.channel == Normal ? Vertex : Constant);
    EXPECT_EQ(m.getSourceChannel(row.channel), row.channel);
  }
  // Anything but one of the nine channels reads the Diffuse keys.
  for (unsigned notAChannel : {0u, 3u, 512u, 6u, 0xffffffffu}) {
    // Compares addresses: the fallback must return the very Diffuse entry, not an equal copy.
    EXPECT_EQ(&render::channelProps(notAChannel), &render::channelProps(Diffuse)) << notAChannel;
  }
}

TEST(Material, StampChangesOnlyOnAnEffectiveChange) {
  render::Material m;
  ModRecorder mod;
  m.addListener(&mod);
  const uint64_t fresh = m.modTime().value();
  EXPECT_NE(fresh, 0u);

  m.setColor(Diffuse, {1, 1, 1, 1});  // the default: nothing stored, no stamp
  EXPECT_EQ(m.modTime().value(), fresh);
  EXPECT_FALSE(m.props().containsId(render::channelProps(Diffuse).color.id));

  m.setColor(Diffuse, {1, 1, 1, 0.5f});
  const uint64_t changed = m.modTime().value();
  EXPECT_GT(changed, fresh);
  m.setColor(Diffuse, {1, 1, 1, 0.5f});
  EXPECT_EQ(m.modTime().value(), changed);

  m.setFadeSrc(Emission, Vertex);
  m.setFadeSrc(Emission, Vertex);
  m.setFadeSrc(Emission, Constant);  // back to the default: erased, one change
  EXPECT_FALSE(m.props().containsId(render::channelProps(Emission).fadeSrc.id));
  // The factor's default is 1, so -0.0 is a real change and is stored.
  m.setFactor(Opacity, -0.0f);
  m.setFactor(Opacity, 0.0f);  // equal to -0.0: no change
  // Key ids go to the property listeners only; the notices carry code 0.
  EXPECT_EQ(mod.codes, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_GT(m.modTime().value(), changed);
  // The recorder is declared after the material and so destroyed first; it must leave the list
  // before that.
  m.removeListener(&mod);
}

TEST(Material, FollowingTakesOneStep) {
  render::Material m;
  m.setColor(Ambient, {0.1f, 0.2f, 0.3f, 1});
  m.setColor(Diffuse, {0.4f, 0.5f, 0.6f, 1});
  m.setColor(Emission, {0.7f, 0.8f, 0.9f, 1});
  m.setSourceChannel(Ambient, Diffuse);
  m.setSourceChannel(Diffuse, Emission);
  EXPECT_TRUE(same(m.getColor(Ambient, true), {0.4f, 0.5f, 0.6f, 1}));  // not Emission
  // Setting a source channel does not overwrite the channel's own colour, which stays readable
  // with the flag off.
  EXPECT_TRUE(same(m.getColor(Ambient, false), {0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(m.getSourceChannel(Ambient), Diffuse);

  // Normal reads Vertex however its fade source is set, also when followed.
  m.setFadeSrc(Normal, Constant);
  m.setFadeSrc(Normal, Library);
  EXPECT_EQ(m.getFadeSrc(Normal, false), Vertex);
  // Opacity has no fade source of its own, so it reads Vertex through Normal and its default
  // Constant by itself.
  m.setSourceChannel(Opacity, Normal);
  EXPECT_EQ(m.getFadeSrc(Opacity, true), Vertex);
  EXPECT_EQ(m.getFadeSrc(Opacity, false), Constant);
}

// A channel counts as vertex driven when it is its own source, its fade source reads Vertex, and
// no texture at factor 1 covers it. The steps below switch these conditions one at a time.
TEST(Material, VertexDrivenChannels) {
  auto m = render::makeDefaultMaterial();
  EXPECT_EQ(m->getSourceChannel(Ambient), Diffuse);
  EXPECT_EQ(m->getFadeSrc(Diffuse, true), Vertex);
  EXPECT_EQ(m->getFadeSrc(Ambient, true), Vertex);  // follows the diffuse channel
  EXPECT_TRUE(m->isVertexDriven(Diffuse, true));
  EXPECT_FALSE(m->isVertexDriven(Ambient, true));  // it follows another channel
  EXPECT_FALSE(m->isVertexDriven(Ambient, false));
  EXPECT_TRUE(m->isVertexDriven(Normal, true));
  EXPECT_FALSE(m->isVertexDriven(Specular, true));

  auto texture = std::make_shared<HeldTexture>();
  m->setTexture(Diffuse, texture);
  EXPECT_EQ(m->getTexture(Ambient, true), texture);
  EXPECT_FALSE(m->isVertexDriven(Diffuse, true));  // fully textured
  m->setFactor(Diffuse, 0.5f);
  EXPECT_TRUE(m->isVertexDriven(Diffuse, true));  // a texture not at factor 1 decides nothing
  m->setFactor(Diffuse, 1.0f);
  // Normal's factor was never set and reads 1, so the texture alone is enough to end vertex
  // driving.
  m->setTexture(Normal, texture);
  EXPECT_FALSE(m->isVertexDriven(Normal, true));
  m->setTexture(Normal, nullptr);  // an empty texture erases
  EXPECT_FALSE(m->props().containsId(render::channelProps(Normal).texture.id));
  EXPECT_TRUE(m->isVertexDriven(Normal, true));
}

TEST(Material, DefaultMaterialIsMadeOnceForTheProcess) {
  const std::shared_ptr<render::Material>& shared = render::defaultMaterial();
  ASSERT_NE(shared, nullptr);
  // The same shared_ptr object comes back on each call, not just a pointer to the same material.
  EXPECT_EQ(&render::defaultMaterial(), &shared);
  EXPECT_EQ(shared->getSourceChannel(Ambient), Diffuse);
  EXPECT_EQ(shared->getFadeSrc(Diffuse, false), Vertex);
  EXPECT_NE(render::makeDefaultMaterial(), shared);
}

}  // namespace
