#pragma once

// The render options of scenes, scene renderers and primitive trees: a
// property set that is also a Modifiable, so that renderers and caches
// listening to it as a Modifiable hear of every change made through its own
// setters, always with the change code 0 (the id of the key changed is told
// to the property listeners only).

#include "core/notify/Modifiable.h"
#include "render/PropertySet.h"

#include <cstdint>
#include <memory>

namespace shading {
class LightModel;
}  // namespace shading

namespace render {

class SceneRenderProps : public PropertySet<unsigned int>, public Modifiable {
 public:
  using Props = PropertySet<unsigned int>;
  template <class T>
  using Prop = Props::Prop<T>;

  // The change code of every notice: a general change.
  static constexpr uint32_t kChanged = 0;

  SceneRenderProps() = default;
  explicit SceneRenderProps(std::shared_ptr<Props> parent) : Props(std::move(parent)) {}
  // The source's parent (this copy registers with it) and values (shared);
  // no listeners of either kind.
  SceneRenderProps(const SceneRenderProps& other) : Props(other), Modifiable() {}
  SceneRenderProps& operator=(const SceneRenderProps&) = delete;

  using Modifiable::addListener;
  using Modifiable::modified;
  using Modifiable::removeListener;
  using Props::addListener;
  using Props::removeListener;

  // Changes nothing when the value seen already equals the new one;
  // otherwise sets it and reports a change.
  template <class T>
  void setProperty(const Prop<T>& key, const T& value) {
    if (propvalue::equal(get(key), value)) return;
    set(key, value);
    modified(kChanged);
  }
  void setBoolProperty(const Prop<bool>& key, bool value) { setProperty(key, value); }
  void setLightModelProperty(const Prop<std::shared_ptr<shading::LightModel>>& key,
                             const std::shared_ptr<shading::LightModel>& value) {
    setProperty(key, value);
  }

  // Erases the id from this set alone, tells the property listeners when
  // something was erased, and reports a change in every case.
  void remove(unsigned int id) {
    if (eraseId(id)) notifyListeners(id);
    modified(kChanged);
  }
};

}  // namespace render
