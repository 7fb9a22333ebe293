#pragma once

// VTK poly data drawn in the library's scenes: a renderable that holds a VTK mapper and property
// made by the Java application and draws the mapper's poly data with immediate-mode OpenGL,
// opaque or translucent by the property's opacity. Only this folder's source includes VTK's
// headers; this header names VTK's classes as incomplete types.

#include <jni.h>

#include "gl/IRenderable.h"

class vtkMapper;
class vtkProperty;

namespace vtkview {

// Starts VTK's OpenGL2 rendering module (its object factory: the mappers VTK's abstract New()
// functions make), once per process; later calls do nothing. The load routine runs it.
void initialiseVtkRendering();

// The native VTK object a Java object of VTK's Java wrapping stands for (the address the
// wrapping keeps in it); null for a null object. The caller checks first that the object is one
// of the wrapping's (vtk.vtkObjectBase).
void* nativeOfJavaVtkObject(JNIEnv* env, jobject object);

class vtkDisplay : public gl::IRenderable {
 public:
  vtkDisplay() = default;
  // Releases the mapper's and the property's references.
  ~vtkDisplay() override;
  vtkDisplay(const vtkDisplay&) = delete;
  vtkDisplay& operator=(const vtkDisplay&) = delete;

  // Holds a reference of the new mapper (null: none) and releases the old one's, then tells
  // listeners (flags 0).
  void setMapper(vtkMapper* mapper);
  void setProperty(vtkProperty* property);
  // The same from the address of a VTK object (a vtkObjectBase, null allowed); an object of
  // another VTK class raises std::invalid_argument and changes nothing.
  void setMapperObject(void* object);
  void setPropertyObject(void* object);
  vtkMapper* mapper() const { return mapper_; }
  vtkProperty* property() const { return property_; }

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
  void drawPolyData();

 private:
  vtkMapper* mapper_ = nullptr;
  vtkProperty* property_ = nullptr;
};

}  // namespace vtkview
