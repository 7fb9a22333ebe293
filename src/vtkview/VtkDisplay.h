#pragma once

// VTK poly data drawn in the library's scenes: a renderable that holds a VTK mapper and property
// made by the Java application and draws the mapper's poly data with immediate-mode OpenGL,
// opaque or translucent by the property's opacity. VTK itself is reached through the bridge's
// own library (VtkOps.h), loaded on first use; this folder's other code includes no VTK header.

#include <jni.h>

#include <string>

#include "gl/IRenderable.h"
#include "vtkview/VtkOps.h"

namespace vtkview {

// The bridge's VTK functions: those of libvandrile_vtk.so beside the core library, loaded on
// the first call; null when it cannot be loaded (vtkOpsError says why).
const VtkOps* vtkOps();
std::string vtkOpsError();
// Uses `ops` instead of loading the library (programs that link it, such as the tests); call it
// before the first vtkOps().
void useVtkOps(const VtkOps* ops);

// Starts VTK's OpenGL2 rendering module once per process, when the bridge's library loads.
void initialiseVtkRendering();

// The native VTK object a Java object of VTK's Java wrapping stands for; null for null. The
// caller checks first that the object is one of the wrapping's (vtk.vtkObjectBase).
void* nativeOfJavaVtkObject(JNIEnv* env, jobject object);

class vtkDisplay : public gl::IRenderable {
 public:
  vtkDisplay() = default;
  // Releases the mapper's and the property's references.
  ~vtkDisplay() override;
  vtkDisplay(const vtkDisplay&) = delete;
  vtkDisplay& operator=(const vtkDisplay&) = delete;

  // From the address of a VTK object (null: none): holds a reference of the new object,
  // releases the old one's and tells listeners (flags 0). An object of another VTK class
  // raises std::invalid_argument and changes nothing.
  void setMapperObject(void* mapper);
  void setPropertyObject(void* property);
  void* mapper() const { return mapper_; }
  void* property() const { return property_; }

  // Pass 1 draws a display whose property is opaque (opacity 1 or more), pass 2 one whose
  // property is translucent; without a property nothing is drawn.
  bool renderOpaque(const render::irenderable::RInfo& info) override;
  bool renderTranslucent(const render::irenderable::RInfo& info) override;
  // Grows the box by the mapper's bounds while the display is visible.
  void growBounds(themath::BoundingBox3<double>& box) const override;

  // Draws the mapper's poly data (a vtkPolyDataMapper's; other mappers draw nothing) with the
  // current GL state: strips and polygons with normals (the data's, else each cell's own),
  // lines and vertices without lighting when the data carries no normals. Colours come from
  // the mapper's scalars mapped with the property's opacity, per cell or per point by the
  // mapper's scalar mode; without scalars everything takes the property's colour and opacity.
  // Poly data whose normals or colours have fewer entries than its points or cells is not
  // drawn (a warning is logged once per attached mapper).
  void drawPolyData();

 private:
  void replace(void*& held, void* next, bool (*VtkOps::*isKind)(void*), const char* kind);

  void* mapper_ = nullptr;
  void* property_ = nullptr;
  bool refusalLogged_ = false;
};

}  // namespace vtkview
