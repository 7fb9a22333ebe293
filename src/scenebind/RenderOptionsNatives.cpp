#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"

// The render options of scenes as Java addresses them: a wire index per option, mapped to its
// typed property key. Every method takes the index first; setProperty then the value in the
// option's wire form, getProperty replies it. An index without an option fails the call, since
// the length of its value is unknown.

namespace scenebind {
namespace SceneRenderOptionsNatives {
namespace {

using render::SceneRenderProps;
using BoolKey = SceneRenderProps::Prop<bool>;
using PairKey = SceneRenderProps::Prop<std::pair<float, float>>;

const BoolKey kShowEdges{7, false};
const BoolKey kWireframeOnly{6, false};
const BoolKey kUseMaterialPrograms{1, true};
const BoolKey kUseMaterials{0, true};
const BoolKey kDepthTest{8, true};
const BoolKey kOutlineAsWireframe{10, true};
const BoolKey kRenderOption3{3, true};
const PairKey kFillPolygonOffset{11, {1.0f, 1.0f}};
const PairKey kLinePolygonOffset{12, {0.0f, 0.0f}};

// Calls the visitor of the option's kind with its key.
template <class OnBool, class OnPair, class OnLight>
void visitOption(int32_t index, OnBool onBool, OnPair onPair, OnLight onLight) {
  switch (index) {
    case 0:
      return onLight(shading::lightModelKey());
    case 2:
      return onBool(kShowEdges);
    case 3:
      return onBool(kWireframeOnly);
    case 4:
      return onBool(kUseMaterialPrograms);
    case 5:
      return onBool(kUseMaterials);
    case 6:
      return onBool(kDepthTest);
    case 7:
      return onBool(kOutlineAsWireframe);
    case 8:
      return onBool(kRenderOption3);
    case 9:
      return onPair(kFillPolygonOffset);
    case 10:
      return onPair(kLinePolygonOffset);
    default:
      throw std::out_of_range("No render option has the index " + std::to_string(index));
  }
}

void setProperty(SceneRenderProps& props, NativeStream& args) {
  visitOption(
      args.readInt(), [&](const BoolKey& key) { props.setProperty(key, args.readByte() != 0); },
      [&](const PairKey& key) {
        float first = args.readFloat();
        float second = args.readFloat();
        props.setProperty(key, std::make_pair(first, second));
      },
      [&](const auto& key) { props.setProperty(key, lightModelChoice(args.readInt())); });
}

void getProperty(SceneRenderProps& props, NativeStream& out) {
  visitOption(
      out.readInt(), [&](const BoolKey& key) { out.writeBool(props.get(key)); },
      [&](const PairKey& key) {
        const std::pair<float, float>& value = props.get(key);
        out.writeFloat(value.first);
        out.writeFloat(value.second);
      },
      [&](const auto& key) {
        const std::shared_ptr<shading::LightModel>& model = props.get(key);
        int32_t choice = 0;
        for (int32_t c = 1; c <= 2; ++c) {
          if (model != nullptr && lightModelChoice(c) == model) choice = c;
        }
        out.writeInt(choice);
      });
}

void resetProperty(SceneRenderProps& props, NativeStream& args) {
  visitOption(
      args.readInt(), [&](const BoolKey& key) { props.remove(key.id); },
      [&](const PairKey& key) { props.remove(key.id); },
      [&](const auto& key) { props.remove(key.id); });
}

void hasProperty(SceneRenderProps& props, NativeStream& args) {
  bool held = false;
  visitOption(
      args.readInt(), [&](const BoolKey& key) { held = props.containsId(key.id); },
      [&](const PairKey& key) { held = props.containsId(key.id); },
      [&](const auto& key) { held = props.containsId(key.id); });
  args.writeBool(held);
}

const Header::MethodEntry methods[] = {
    {"setProperty", &setProperty},
    {"getProperty", &getProperty},
    {"resetProperty", &resetProperty},
    {"hasProperty", &hasProperty},
};

struct LightModels {
  std::shared_ptr<shading::LightModel> none;
  std::shared_ptr<shading::LightModel> dim;
};

}  // namespace

const std::shared_ptr<shading::LightModel>& lightModelChoice(int32_t choice) {
  // Built once per runtime, under its lock.
  static constinit runtime::Service<LightModels> slot(runtime::Stage::Caches);
  const LightModels* models = &slot.get([] {
    auto* m = new LightModels;
    m->dim = std::make_shared<shading::LightModel>();
    m->dim->setAmbient(shading::defaultLightModel()->ambient());
    auto source = std::make_shared<shading::LightSource>();
    source->set(shading::LightSource::flags, uint64_t{3});
    source->set(shading::LightSource::ambient,
                shading::LightSource::Vec4{0.075f, 0.075f, 0.075f, 1.0f});
    m->dim->addSource(source);
    return m;
  });
  switch (choice) {
    case 0:
      return models->none;
    case 1:
      return shading::defaultLightModel();
    case 2:
      return models->dim;
    default:
      throw std::out_of_range("No light model has the choice " + std::to_string(choice));
  }
}

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(rootForwarder<render::SceneRenderProps>(),
                      RootNativeRefMgr<render::SceneRenderProps>::instance(),
                      "quenvale.scene3d.nativebuffered.SceneRenderOptions", methods);
  });
}

}  // namespace SceneRenderOptionsNatives
}  // namespace scenebind
