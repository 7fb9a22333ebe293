#pragma once

// A pickable scene object whose geometry is a primitive source. The model
// scene reads its primitive and text sources and draws them itself; it is
// never drawn as a renderable. It takes part in drawing and picking when
// visible or shaded.

#include "render/IPrimitiveSrc.h"
#include "render/PickRequest.h"
#include "themath/Object3D.h"

#include <cstdint>
#include <memory>

namespace render {

class ISceneObject : public Object3D,
                     public picking::IPickable<picking::ScenePickTraits>,
                     public std::enable_shared_from_this<ISceneObject> {
 public:
  ~ISceneObject() override = default;

  bool isVisible() const override { return isVisibleFlag() || shaded_; }
  virtual IPrimitiveSrc* primitiveSource() = 0;
  virtual primdata::ITextSrc* textSource() = 0;
  // The visible flag alone.
  bool isVisibleFlag() const { return Object3D::isVisible(); }
  // Announced with the visibility change code when it changes.
  virtual void setShaded(bool shaded) {
    if (shaded == shaded_) return;
    shaded_ = shaded;
    modified(kVisibilityChanged);
  }
  bool isShaded() const { return shaded_; }

  // Hands the request to the primitive source on behalf of this object. The
  // object must be owned by a shared pointer (std::bad_weak_ptr otherwise).
  void pick(const picking::PickRequest& request) override {
    if (!isVisible()) return;
    const picking::ObjectPtr self = shared_from_this();
    if (IPrimitiveSrc* source = primitiveSource()) source->pick(self, request);
  }

 private:
  bool shaded_ = false;
};

}  // namespace render
