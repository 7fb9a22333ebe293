#pragma once

// The descriptor of the Java class vandrile.gui.modelview.displays.vtkDisplay: a concrete
// IRenderable without methods of its own, whose VTK mapper and property Java attaches through
// two direct natives (jni/VtkDisplayNatives.cpp).

#include "bridge/NativeHeader.h"
#include "vtkview/VtkDisplay.h"

namespace scenebind::vtkDisplayNatives {

using Header = NativeHeader<vtkview::vtkDisplay>;
// Built and registered on the first call.
Header* header();

}  // namespace scenebind::vtkDisplayNatives
