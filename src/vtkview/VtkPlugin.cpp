// The VTK display bridge's own library, libvandrile_vtk.so: everything the bridge asks of VTK
// (VtkOps.h), and the only code of the project that includes VTK's headers. The core library
// loads it on first use, so that loading the core library does not load VTK.

#include "vtkview/VtkOps.h"

#include <vtkAutoInit.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkJavaUtil.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolygon.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <GL/gl.h>

#include <mutex>

VTK_AUTOINIT_DECLARE(vtkRenderingOpenGL2)

namespace vtk_plugin {
namespace {

vtkObjectBase* base(void* object) {
  return static_cast<vtkObjectBase*>(object);
}

void initialiseRendering() {
  static std::once_flag once;
  std::call_once(once, [] { vtkRenderingOpenGL2_AutoInit_Construct(); });
}

void* javaObject(JNIEnv* env, jobject object) {
  if (object == nullptr) return nullptr;
  return vtkJavaGetPointerFromObject(env, object);
}

void hold(void* object) {
  base(object)->Register(nullptr);
}

void release(void* object) {
  base(object)->UnRegister(nullptr);
}

const char* className(void* object) {
  return base(object)->GetClassName();
}

bool isMapper(void* object) {
  return vtkMapper::SafeDownCast(base(object)) != nullptr;
}

bool isProperty(void* object) {
  return vtkProperty::SafeDownCast(base(object)) != nullptr;
}

double opacity(void* property) {
  return static_cast<vtkProperty*>(base(property))->GetOpacity();
}

bool bounds(void* mapper, double out[6]) {
  const double* b = static_cast<vtkMapper*>(base(mapper))->GetBounds();
  // A mapper without data answers an inverted box.
  if (b == nullptr || !(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5])) return false;
  for (int i = 0; i < 6; ++i) out[i] = b[i];
  return true;
}

// What one draw reads from the mapper and its poly data.
struct PolyDataDraw {
  vtkPolyData* data = nullptr;
  vtkPoints* points = nullptr;
  vtkDataArray* normals = nullptr;
  vtkUnsignedCharArray* colours = nullptr;
  bool cellNormals = false;
  bool cellColours = false;

  void colourOf(vtkIdType entry) const { glColor4ubv(colours->GetPointer(4 * entry)); }
  void normalOf(vtkIdType entry) const {
    double n[3];
    normals->GetTuple(entry, n);
    glNormal3dv(n);
  }
  void vertex(vtkIdType id) const {
    double p[3];
    points->GetPoint(id, p);
    glVertex3dv(p);
  }

  // Strips and polygons: each with its normal, the cell's or its own, and colours.
  void faces(vtkCellArray* cells, vtkIdType firstCell, GLenum mode) const {
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cell = firstCell;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids) != 0; ++cell) {
      if (normals == nullptr) {
        double n[3];
        vtkPolygon::ComputeNormal(points, static_cast<int>(count), ids, n);
        glNormal3dv(n);
      } else if (cellNormals) {
        normalOf(cell);
      }
      if (cellColours) colourOf(cell);
      glBegin(mode);
      for (vtkIdType i = 0; i < count; ++i) {
        if (colours != nullptr && !cellColours) colourOf(ids[i]);
        if (normals != nullptr && !cellNormals) normalOf(ids[i]);
        vertex(ids[i]);
      }
      glEnd();
    }
  }

  // Whether every normal and colour the cells index is in its array: one entry per point, or
  // one per cell when the cell's own is in use. The arrays come from the application's
  // pipeline, which may give fewer entries than points or cells.
  bool arraysCoverTheData() const {
    const vtkIdType pointCount = data->GetNumberOfPoints();
    const vtkIdType cellCount = data->GetNumberOfCells();
    if (normals != nullptr &&
        normals->GetNumberOfTuples() < (cellNormals ? cellCount : pointCount)) {
      return false;
    }
    return colours == nullptr ||
           colours->GetNumberOfTuples() >= (cellColours ? cellCount : pointCount);
  }

  // Whether every cell names only points the data holds: the ids index the points, the point
  // normals and the point colours, and come from the application's pipeline unchecked.
  bool cellsNameTheirPoints() const {
    const vtkIdType pointCount = data->GetNumberOfPoints();
    for (vtkCellArray* cells :
         {data->GetVerts(), data->GetLines(), data->GetPolys(), data->GetStrips()}) {
      if (cells == nullptr) continue;
      vtkIdType count = 0;
      const vtkIdType* ids = nullptr;
      for (cells->InitTraversal(); cells->GetNextCell(count, ids) != 0;) {
        for (vtkIdType i = 0; i < count; ++i) {
          if (ids[i] < 0 || ids[i] >= pointCount) return false;
        }
      }
    }
    return true;
  }

  // Lines and vertices: colours only.
  void strokes(vtkCellArray* cells, vtkIdType firstCell, GLenum mode) const {
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cell = firstCell;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids) != 0; ++cell) {
      if (cellColours) colourOf(cell);
      glBegin(mode);
      for (vtkIdType i = 0; i < count; ++i) {
        if (colours != nullptr && !cellColours) colourOf(ids[i]);
        vertex(ids[i]);
      }
      glEnd();
    }
  }
};

bool drawPolyData(void* mapperObject, void* propertyObject) {
  auto* property = static_cast<vtkProperty*>(base(propertyObject));
  auto* mapper = vtkPolyDataMapper::SafeDownCast(base(mapperObject));
  if (mapper == nullptr) return true;
  mapper->Update();
  PolyDataDraw draw;
  draw.data = mapper->GetInput();
  if (draw.data == nullptr || draw.data->GetPoints() == nullptr) return true;
  draw.points = draw.data->GetPoints();
  const double alpha = property->GetOpacity();
  draw.normals = draw.data->GetPointData()->GetNormals();
  if (mapper->GetScalarVisibility() != 0) draw.colours = mapper->MapScalars(alpha);
  if (draw.colours != nullptr && draw.colours->GetNumberOfComponents() != 4) {
    draw.colours = nullptr;
  }
  if (vtkDataArray* cellNormals = draw.data->GetCellData()->GetNormals()) {
    draw.normals = cellNormals;
    draw.cellNormals = true;
  }
  const int scalarMode = mapper->GetScalarMode();
  draw.cellColours =
      draw.colours != nullptr && (scalarMode == VTK_SCALAR_MODE_USE_CELL_DATA ||
                                  scalarMode == VTK_SCALAR_MODE_USE_CELL_FIELD_DATA ||
                                  (draw.data->GetPointData()->GetScalars() == nullptr &&
                                   scalarMode != VTK_SCALAR_MODE_USE_POINT_FIELD_DATA));
  if (!draw.arraysCoverTheData() || !draw.cellsNameTheirPoints()) return false;

  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
  glEnable(GL_COLOR_MATERIAL);
  glLineWidth(static_cast<GLfloat>(property->GetLineWidth()));
  glPolygonMode(GL_FRONT_AND_BACK,
                property->GetRepresentation() == VTK_WIREFRAME ? GL_LINE : GL_FILL);
  if (draw.colours == nullptr) {
    // Without scalar colours the property's colour, at the property's opacity.
    double rgba[4];
    property->GetColor(rgba);
    rgba[3] = alpha;
    glColor4dv(rgba);
  }
  // Cell data runs over the vertices, lines, polygons and strips in that order.
  const vtkIdType lines = draw.data->GetNumberOfVerts();
  const vtkIdType polys = lines + draw.data->GetNumberOfLines();
  const vtkIdType strips = polys + draw.data->GetNumberOfPolys();
  draw.faces(draw.data->GetStrips(), strips, GL_TRIANGLE_STRIP);
  draw.faces(draw.data->GetPolys(), polys, GL_POLYGON);
  if (draw.normals == nullptr) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
  }
  // A line cell is a polyline: its n points make n - 1 joined segments.
  draw.strokes(draw.data->GetLines(), lines, GL_LINE_STRIP);
  draw.strokes(draw.data->GetVerts(), 0, GL_POINTS);
  if (draw.normals == nullptr) glPopAttrib();
  glPopAttrib();
  return true;
}

}  // namespace
}  // namespace vtk_plugin

extern "C" __attribute__((visibility("default"))) const vtkview::VtkOps* vandrile_vtk_ops() {
  using namespace vtk_plugin;
  static const vtkview::VtkOps ops{
      &initialiseRendering, &javaObject, &hold,   &release,     &className, &isMapper,
      &isProperty,          &opacity,    &bounds, &drawPolyData};
  return &ops;
}
