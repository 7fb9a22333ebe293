/*
 * Lets wire callers set, read, reset and test the render options of a scene. All four methods go
 * through visitOption, which maps the wire index to a typed key and calls one of three handlers:
 * for a flag, a pair of floats or the light model. Light models travel as a small number;
 * lightModelChoice turns it into a shared object and choiceOf turns the object back by comparing
 * pointers, which works because the models are built once. A new option has to be added to
 * visitOption, to RenderOption and to the wire texts together.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "bridge/TypedDispatch.h"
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

// The number in a key is the property's id within the props and differs from the wire index:
// SHOW_EDGES has wire index 2 but id 7. The two numberings must not be mixed, as resetProperty and
// hasProperty work by id.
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
  // Exactly one handler runs, or the call throws. Index 5, for example, yields kUseMaterials,
  // whose id is 0, while index 0 is the light model. Index 1 is unassigned and ends in the default
  // branch, like negative numbers and those above 10.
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

// The options by wire index, with the type of the value a use carries (void: none).
using FloatPair = std::tuple<float, float>;
// One table serves both directions: OptionId fills it with void, for a bare index, and OptionValue
// with the value types. A row's type must agree with the handler visitOption picks for the same
// index, or setProperty would ask the option for a type it does not carry.
template <class Light, class Flag, class Pair>
using RenderOption = wire::Keyed<
    wire::Table<int32_t, "OPTION_", "render option", wire::Row<0, "LIGHT_MODEL", Light>,
                wire::Row<2, "SHOW_EDGES", Flag>, wire::Row<3, "WIREFRAME_ONLY", Flag>,
                wire::Row<4, "USE_MATERIAL_PROGRAMS", Flag>, wire::Row<5, "USE_MATERIALS", Flag>,
                wire::Row<6, "DEPTH_TEST", Flag>, wire::Row<7, "OUTLINE_AS_WIREFRAME", Flag>,
                wire::Row<8, "RENDER_OPTION_3", Flag>, wire::Row<9, "FILL_POLYGON_OFFSET", Pair>,
                wire::Row<10, "LINE_POLYGON_OFFSET", Pair>>>;
using OptionId = RenderOption<void, void, void>;
using OptionValue = RenderOption<int32_t, bool, FloatPair>;

// The light model choice (0, 1 or 2) the light model is, found by identity; 0 for any other.
int32_t choiceOf(const std::shared_ptr<shading::LightModel>& model) {
  // Null and unknown models both keep the 0. A model set by other code therefore reads as 0 even
  // if its settings equal those of choice 1 or 2, and writing that 0 back would replace it with
  // null.
  int32_t choice = 0;
  for (int32_t c = 1; c <= 2; ++c) {
    if (model != nullptr && lightModelChoice(c) == model) choice = c;
  }
  return choice;
}

void setProperty(SceneRenderProps& props, const OptionValue& option) {
  visitOption(
      option.id(), [&](const BoolKey& key) { props.setProperty(key, option.value<bool>()); },
      [&](const PairKey& key) {
        // The wire form is a tuple and the property a pair, so the value is repacked. Index 9 with
        // {1, 2} ends up as the pair (1, 2) under id 11.
        const auto& [first, second] = option.value<FloatPair>();
        props.setProperty(key, std::make_pair(first, second));
      },
      [&](const auto& key) { props.setProperty(key, lightModelChoice(option.value<int32_t>())); });
}

OptionValue getProperty(SceneRenderProps& props, const OptionId& option) {
  std::optional<OptionValue> value;
  visitOption(
      option.id(),
      [&](const BoolKey& key) { value = OptionValue::ofId(option.id(), props.get(key)); },
      [&](const PairKey& key) {
        const std::pair<float, float>& pair = props.get(key);
        value = OptionValue::ofId(option.id(), FloatPair{pair.first, pair.second});
      },
      [&](const auto& key) { value = OptionValue::ofId(option.id(), choiceOf(props.get(key))); });
  // The optional is filled at this point: visitOption has either run one handler, each of which
  // assigns it, or thrown.
  return *value;
}

// Removes the entry by id and writes no value in its place. The three handlers look alike because
// the key types differ.
void resetProperty(SceneRenderProps& props, const OptionId& option) {
  visitOption(
      option.id(), [&](const BoolKey& key) { props.remove(key.id); },
      [&](const PairKey& key) { props.remove(key.id); },
      [&](const auto& key) { props.remove(key.id); });
}

// Asks whether an entry exists, not what it holds, so a flag explicitly set to false still counts
// as held.
bool hasProperty(SceneRenderProps& props, const OptionId& option) {
  bool held = false;
  visitOption(
      option.id(), [&](const BoolKey& key) { held = props.containsId(key.id); },
      [&](const PairKey& key) { held = props.containsId(key.id); },
      [&](const auto& key) { held = props.containsId(key.id); });
  return held;
}

// The wire signatures, spelled out: the wire index, then what its row carries.
constexpr wire::Text kSetPropertyWire =
    "(<I|OPTION_|LIGHT_MODEL=0:I|SHOW_EDGES=2:Z|WIREFRAME_ONLY=3:Z|USE_MATERIAL_PROGRAMS=4:Z"
    "|USE_MATERIALS=5:Z|DEPTH_TEST=6:Z|OUTLINE_AS_WIREFRAME=7:Z|RENDER_OPTION_3=8:Z"
    "|FILL_POLYGON_OFFSET=9:{FF}|LINE_POLYGON_OFFSET=10:{FF}>)"
    "V";
// In the request a row ends after its colon, as only the index is sent; in the reply the type
// follows, {FF} being a pair of floats. Names, indexes and types must match the rows of
// RenderOption.
constexpr wire::Text kGetPropertyWire =
    "(<I|OPTION_|LIGHT_MODEL=0:|SHOW_EDGES=2:|WIREFRAME_ONLY=3:|USE_MATERIAL_PROGRAMS=4:"
    "|USE_MATERIALS=5:|DEPTH_TEST=6:|OUTLINE_AS_WIREFRAME=7:|RENDER_OPTION_3=8:"
    "|FILL_POLYGON_OFFSET=9:|LINE_POLYGON_OFFSET=10:>)"
    "<I|OPTION_|LIGHT_MODEL=0:I|SHOW_EDGES=2:Z|WIREFRAME_ONLY=3:Z|USE_MATERIAL_PROGRAMS=4:Z"
    "|USE_MATERIALS=5:Z|DEPTH_TEST=6:Z|OUTLINE_AS_WIREFRAME=7:Z|RENDER_OPTION_3=8:Z"
    "|FILL_POLYGON_OFFSET=9:{FF}|LINE_POLYGON_OFFSET=10:{FF}>";
constexpr wire::Text kResetPropertyWire =
    "(<I|OPTION_|LIGHT_MODEL=0:|SHOW_EDGES=2:|WIREFRAME_ONLY=3:|USE_MATERIAL_PROGRAMS=4:"
    "|USE_MATERIALS=5:|DEPTH_TEST=6:|OUTLINE_AS_WIREFRAME=7:|RENDER_OPTION_3=8:"
    "|FILL_POLYGON_OFFSET=9:|LINE_POLYGON_OFFSET=10:>)"
    "V";
constexpr wire::Text kHasPropertyWire =
    "(<I|OPTION_|LIGHT_MODEL=0:|SHOW_EDGES=2:|WIREFRAME_ONLY=3:|USE_MATERIAL_PROGRAMS=4:"
    "|USE_MATERIALS=5:|DEPTH_TEST=6:|OUTLINE_AS_WIREFRAME=7:|RENDER_OPTION_3=8:"
    "|FILL_POLYGON_OFFSET=9:|LINE_POLYGON_OFFSET=10:>)"
    "Z";

using M = wire::MethodsOf<SceneRenderProps>;

const Header::MethodEntry methods[] = {
    M::method<"setProperty", kSetPropertyWire, &setProperty>(),
    M::method<"getProperty", kGetPropertyWire, &getProperty>(),
    M::method<"resetProperty", kResetPropertyWire, &resetProperty>(),
    M::method<"hasProperty", kHasPropertyWire, &hasProperty>(),
};

// The member none is never assigned and stays null. It exists as an object so that
// lightModelChoice can return a reference for choice 0 as well.
struct LightModels {
  std::shared_ptr<shading::LightModel> none;
  std::shared_ptr<shading::LightModel> dim;
};

}  // namespace

// Repeated calls with one choice must yield the same pointer, since choiceOf recognizes models by
// it. Choice 0 is a null pointer; a number outside 0 to 2 throws, and in setProperty that happens
// before the props are changed.
const std::shared_ptr<shading::LightModel>& lightModelChoice(int32_t choice) {
  // Built once per runtime, under its lock.
  static constinit runtime::Service<LightModels> slot(runtime::Stage::Caches);
  const LightModels* models = &slot.get([] {
    auto* m = new LightModels;
    // Choice 2 takes the default model's ambient and adds one source of its own. It is set up
    // completely before it is handed out, because all users of the choice share this one object.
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

// The props are bound without a base class, so this is a root header, here with a method table of
// its own.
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
