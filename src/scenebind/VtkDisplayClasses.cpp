/*
 * Builds the single header of vtkDisplay on the first call; it is given no method table, and both
 * its call forwarding and its reference manager are chained to those of IRenderable.
 */
#include "scenebind/VtkDisplayClasses.h"

#include "core/util/Runtime.h"
#include "scenebind/SceneClasses.h"

namespace scenebind::vtkDisplayNatives {

Header* header() {
  static constinit runtime::Service<Header> header(runtime::Stage::Bridge);
  return &header.get([] {
    return new Header(forwardToBase<vtkview::vtkDisplay>(&IRenderableNatives::header),
                      InheritedNativeRefMgr<vtkview::vtkDisplay, IRenderable>::make(
                          IRenderableNatives::header()->typedRefMgr()),
                      "vandrile.gui.modelview.displays.vtkDisplay");
  });
}

}  // namespace scenebind::vtkDisplayNatives
