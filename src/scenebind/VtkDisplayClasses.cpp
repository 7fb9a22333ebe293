#include "scenebind/VtkDisplayClasses.h"

#include "scenebind/SceneClasses.h"

namespace scenebind::vtkDisplayNatives {

Header* header() {
  static auto* header = new Header(forwardToBase<vtkview::vtkDisplay>(&IRenderableNatives::header),
                                   InheritedNativeRefMgr<vtkview::vtkDisplay, IRenderable>::make(
                                       IRenderableNatives::header()->typedRefMgr()),
                                   "vandrile.gui.modelview.displays.vtkDisplay");
  return header;
}

}  // namespace scenebind::vtkDisplayNatives
