#pragma once

// What the VTK display bridge asks of VTK, as plain functions over VTK objects given by address
// (each a vtkObjectBase). They live in the bridge's own shared library, libvandrile_vtk.so
// (VtkPlugin.cpp, the only code that includes VTK's headers), which links VTK: the core
// library loads it beside itself when a display first meets a VTK object, so that loading the
// core library does not load VTK. By then the Java application's VTK classes have loaded VTK
// into the process.

#include <jni.h>

namespace vtkview {

struct VtkOps {
  // Starts VTK's OpenGL2 rendering module (the object factory behind VTK's abstract New()
  // functions), once per process.
  void (*initialiseRendering)();
  // The native object of a Java object of VTK's Java wrapping (a vtk.vtkObjectBase; the caller
  // checks that); null for a null object.
  void* (*javaObject)(JNIEnv* env, jobject object);
  // Takes and gives back one VTK reference.
  void (*hold)(void* object);
  void (*release)(void* object);
  // The object's VTK class name.
  const char* (*className)(void* object);
  bool (*isMapper)(void* object);
  bool (*isProperty)(void* object);
  double (*opacity)(void* property);
  // The mapper's bounds (xmin, xmax, ymin, ymax, zmin, zmax); false when it has no data.
  bool (*bounds)(void* mapper, double out[6]);
  // Draws a vtkPolyDataMapper's poly data with the property's looks in the current GL context;
  // another mapper draws nothing. False, with nothing drawn, when the data's normals or colours
  // have fewer entries than the points or cells they belong to, or a cell names a point the
  // data does not hold.
  bool (*drawPolyData)(void* mapper, void* property);
};

}  // namespace vtkview

// The function the bridge's library exports; programs that link that library (the tests) may
// call it directly.
extern "C" const vtkview::VtkOps* vandrile_vtk_ops();
