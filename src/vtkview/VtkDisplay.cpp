#include "vtkview/VtkDisplay.h"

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
#include <stdexcept>
#include <string>

VTK_AUTOINIT_DECLARE(vtkRenderingOpenGL2)

namespace vtkview {

void initialiseVtkRendering() {
  static std::once_flag once;
  std::call_once(once, [] { vtkRenderingOpenGL2_AutoInit_Construct(); });
}

void* nativeOfJavaVtkObject(JNIEnv* env, jobject object) {
  if (object == nullptr) return nullptr;
  return vtkJavaGetPointerFromObject(env, object);
}

namespace {

// Holds a reference of `next`, releases `held`'s and stores `next` in it.
template <class T>
void replaceHeld(T*& held, T* next) {
  if (next == held) return;
  if (next != nullptr) next->Register(nullptr);
  if (held != nullptr) held->UnRegister(nullptr);
  held = next;
}

template <class T>
T* vtkObjectAs(void* object, const char* kind) {
  if (object == nullptr) return nullptr;
  T* typed = T::SafeDownCast(static_cast<vtkObjectBase*>(object));
  if (typed == nullptr) {
    throw std::invalid_argument(std::string("The VTK object is not a ") + kind + " but a " +
                                static_cast<vtkObjectBase*>(object)->GetClassName());
  }
  return typed;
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

}  // namespace

vtkDisplay::~vtkDisplay() {
  setMapper(nullptr);
  setProperty(nullptr);
}

void vtkDisplay::setMapper(vtkMapper* mapper) {
  replaceHeld(mapper_, mapper);
  modified(0u);
}

void vtkDisplay::setProperty(vtkProperty* property) {
  replaceHeld(property_, property);
  modified(0u);
}

void vtkDisplay::setMapperObject(void* object) {
  setMapper(vtkObjectAs<vtkMapper>(object, "vtkMapper"));
}

void vtkDisplay::setPropertyObject(void* object) {
  setProperty(vtkObjectAs<vtkProperty>(object, "vtkProperty"));
}

bool vtkDisplay::renderOpaque(const render::irenderable::RInfo&) {
  if (property_ != nullptr && property_->GetOpacity() >= 1.0) drawPolyData();
  return true;
}

bool vtkDisplay::renderTranslucent(const render::irenderable::RInfo&) {
  if (property_ != nullptr && property_->GetOpacity() < 1.0) drawPolyData();
  return true;
}

void vtkDisplay::growBounds(themath::BoundingBox3<double>& box) const {
  if (!isVisible() || mapper_ == nullptr) return;
  const double* b = mapper_->GetBounds();
  // A mapper without data answers an inverted box.
  if (b == nullptr || !(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5])) return;
  box.expandBox({b[0], b[2], b[4], b[1], b[3], b[5]});
}

void vtkDisplay::drawPolyData() {
  if (!isVisible() || property_ == nullptr) return;
  auto* mapper = vtkPolyDataMapper::SafeDownCast(mapper_);
  if (mapper == nullptr) return;
  mapper->Update();
  PolyDataDraw draw;
  draw.data = mapper->GetInput();
  if (draw.data == nullptr || draw.data->GetPoints() == nullptr) return;
  draw.points = draw.data->GetPoints();
  const double opacity = property_->GetOpacity();
  draw.normals = draw.data->GetPointData()->GetNormals();
  if (mapper->GetScalarVisibility() != 0) draw.colours = mapper->MapScalars(opacity);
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

  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
  glEnable(GL_COLOR_MATERIAL);
  glLineWidth(static_cast<GLfloat>(property_->GetLineWidth()));
  glPolygonMode(GL_FRONT_AND_BACK,
                property_->GetRepresentation() == VTK_WIREFRAME ? GL_LINE : GL_FILL);
  if (draw.colours == nullptr) {
    // Without scalar colours the property's colour, at the property's opacity.
    double rgba[4];
    property_->GetColor(rgba);
    rgba[3] = opacity;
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
  draw.strokes(draw.data->GetLines(), lines, GL_LINES);
  draw.strokes(draw.data->GetVerts(), 0, GL_POINTS);
  if (draw.normals == nullptr) glPopAttrib();
  glPopAttrib();
}

}  // namespace vtkview
