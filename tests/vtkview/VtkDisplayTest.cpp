#include "vtkview/VtkDisplay.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "surface/PbufferTestSurface.h"

namespace vtk_display_test {

using vtkview::vtkDisplay;

// The bridge's VTK functions from the library this program links, VTK's OpenGL2 module started.
void useLinkedVtkOps() {
  vtkview::useVtkOps(vandrile_vtk_ops());
  vtkview::initialiseVtkRendering();
}

// A mapper of a sphere of radius 0.5 around the origin.
vtkSmartPointer<vtkPolyDataMapper> sphereMapper() {
  useLinkedVtkOps();
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(24);
  sphere->SetPhiResolution(24);
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  EXPECT_NE(mapper, nullptr) << "VTK's OpenGL2 module gives the poly data mappers";
  mapper->SetInputConnection(sphere->GetOutputPort());
  return mapper;
}

TEST(VtkDisplay, HoldsOneReferenceOfEachAttachedObject) {
  auto first = sphereMapper();
  auto second = sphereMapper();
  vtkNew<vtkProperty> property;
  // A mapper in a pipeline holds references of its own.
  const int firstAlone = first->GetReferenceCount();
  const int secondAlone = second->GetReferenceCount();
  {
    auto display = std::make_shared<vtkDisplay>();
    display->setMapperObject(first.Get());
    display->setPropertyObject(property.Get());
    EXPECT_EQ(first->GetReferenceCount(), firstAlone + 1);
    EXPECT_EQ(property->GetReferenceCount(), 2);
    display->setMapperObject(second.Get());
    EXPECT_EQ(first->GetReferenceCount(), firstAlone) << "the replaced mapper is released";
    EXPECT_EQ(second->GetReferenceCount(), secondAlone + 1);
    // Another class's object is refused and changes nothing.
    EXPECT_THROW(display->setMapperObject(property.Get()), std::invalid_argument);
    EXPECT_EQ(display->mapper(), second.Get());
  }
  EXPECT_EQ(second->GetReferenceCount(), secondAlone) << "the display releases what it holds";
  EXPECT_EQ(property->GetReferenceCount(), 1);
}

TEST(VtkDisplay, GrowsBoundsByItsMapperWhileVisible) {
  struct Case {
    std::string name;
    bool mapper;
    bool visible;
    bool grows;
  };
  const themath::BoundingBox3<double> start(0, 0, 0, 2, 2, 2);
  for (const Case& c : std::vector<Case>{{"visible", true, true, true},
                                         {"hidden", true, false, false},
                                         {"no mapper", false, true, false}}) {
    SCOPED_TRACE(c.name);
    vtkDisplay display;
    if (c.mapper) display.setMapperObject(sphereMapper().Get());
    display.setVisible(c.visible);
    themath::BoundingBox3<double> box = start;
    display.growBounds(box);
    if (c.grows) {
      // The poles lie on z = ±0.5; the widest ring of points just inside x = ±0.5.
      EXPECT_NEAR(box.minZ, -0.5, 1e-6);
      EXPECT_NEAR(box.minX, -0.5, 0.01);
      EXPECT_EQ(box.maxX, 2);
    } else {
      EXPECT_EQ(box, start);
    }
  }
  // A mapper without data leaves the box as it is.
  vtkDisplay empty;
  useLinkedVtkOps();
  empty.setMapperObject(vtkSmartPointer<vtkPolyDataMapper>::New().Get());
  themath::BoundingBox3<double> box = start;
  empty.growBounds(box);
  EXPECT_EQ(box, start);
}

// A 64 × 64 pbuffer showing x and y from −1 to 1, black, lighting off, back faces culled so that
// a closed surface shows one layer; the scene renderer's blending for the translucent pass.
class VtkDisplayGL : public testing::Test {
 protected:
  void SetUp() override {
    surface_ = std::make_unique<PbufferTestSurface>(64, 64, false);
    ASSERT_TRUE(surface_->makeCurrent());
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

  // Draws the display's pass as the scene renderer does: blending on in the translucent pass.
  static void drawPass(vtkDisplay& display, uint32_t pass) {
    render::irenderable::RInfo info;
    info.pass = pass;
    if (pass == render::irenderable::TranslucentPass) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    display.render(info);
    glDisable(GL_BLEND);
    glFinish();
  }

  std::unique_ptr<PbufferTestSurface> surface_;
};

// The sphere takes the property's colour where it projects (a disc of 16 pixels' radius), in
// pass 1 when opaque and in pass 2, at half strength over black, at opacity 0.5.
TEST_F(VtkDisplayGL, ASphereDrawsInThePassOfItsOpacity) {
  struct Case {
    double opacity;
    uint32_t pass;
    double strength;
  };
  const std::array<double, 3> colour{1.0, 0.6, 0.2};
  for (const Case& c : std::vector<Case>{{1.0, render::irenderable::OpaquePass, 1.0},
                                         {1.0, render::irenderable::TranslucentPass, 0.0},
                                         {0.5, render::irenderable::OpaquePass, 0.0},
                                         {0.5, render::irenderable::TranslucentPass, 0.5}}) {
    SCOPED_TRACE("opacity " + std::to_string(c.opacity) + ", pass " + std::to_string(c.pass));
    glClear(GL_COLOR_BUFFER_BIT);
    vtkDisplay display;
    display.setMapperObject(sphereMapper().Get());
    vtkNew<vtkProperty> property;
    property->SetColor(colour[0], colour[1], colour[2]);
    property->SetOpacity(c.opacity);
    display.setPropertyObject(property.Get());
    drawPass(display, c.pass);
    for (auto [x, y] : std::vector<std::array<int, 2>>{{32, 32}, {26, 38}, {40, 30}}) {
      std::array<int, 4> pixel = readRgba(x, y);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(pixel[channel], colour[channel] * c.strength * 255, 3)
            << "channel " << channel << " at " << x << "," << y;
      }
    }
    for (auto [x, y] : std::vector<std::array<int, 2>>{{4, 4}, {60, 32}, {32, 55}}) {
      std::array<int, 4> pixel = readRgba(x, y);
      EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{0, 0, 0}))
          << "outside the sphere at " << x << "," << y;
    }
  }
}

// Cell colours follow VTK's numbering of cells over vertices, lines, polygons and strips: the
// two triangles after a line take the second and third colour.
TEST_F(VtkDisplayGL, CellScalarsColourEachCell) {
  useLinkedVtkOps();
  vtkNew<vtkPoints> points;
  for (auto [x, y] : std::vector<std::array<double, 2>>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    points->InsertNextPoint(x, y, 0);
  }
  vtkNew<vtkCellArray> lines;
  const vtkIdType line[] = {0, 1};
  lines->InsertNextCell(2, line);
  vtkNew<vtkCellArray> polys;
  const vtkIdType lower[] = {0, 1, 2};  // below the diagonal y = x
  const vtkIdType upper[] = {0, 2, 3};
  polys->InsertNextCell(3, lower);
  polys->InsertNextCell(3, upper);
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetNumberOfComponents(4);
  for (std::array<unsigned char, 4> rgba : std::vector<std::array<unsigned char, 4>>{
           {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}) {
    colours->InsertNextTypedTuple(rgba.data());
  }
  vtkNew<vtkPolyData> data;
  data->SetPoints(points);
  data->SetLines(lines);
  data->SetPolys(polys);
  data->GetCellData()->SetScalars(colours);
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(data);
  mapper->SetColorModeToDirectScalars();
  mapper->SetScalarModeToUseCellData();
  vtkNew<vtkProperty> property;
  vtkDisplay display;
  display.setMapperObject(mapper.Get());
  display.setPropertyObject(property.Get());
  glDisable(GL_CULL_FACE);
  drawPass(display, render::irenderable::OpaquePass);
  EXPECT_EQ(readRgba(48, 16), (std::array<int, 4>{255, 0, 0, 255})) << "below the diagonal";
  EXPECT_EQ(readRgba(16, 48), (std::array<int, 4>{0, 255, 0, 255})) << "above the diagonal";
}

// Lit pixels (any channel) in the rectangle of columns x0..x1 and rows y0..y1, both ends included.
int litPixels(int x0, int x1, int y0, int y1) {
  int lit = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::array<int, 4> p = readRgba(x, y);
      if (p[0] + p[1] + p[2] > 0) ++lit;
    }
  }
  return lit;
}

// The x or y of a pixel centre in the −1..1 view of the fixture.
double centreOf(int pixel) {
  return (pixel + 0.5) / 32 - 1;
}

// A line cell of n points is a polyline of n − 1 joined segments: an L from column 10 to
// column 40 along row 16 and up column 40 to row 50 shows both legs, drawn as one three-point
// cell or as two two-point cells.
TEST_F(VtkDisplayGL, APolylineDrawsEverySegment) {
  useLinkedVtkOps();
  struct Case {
    std::string name;
    std::vector<std::vector<vtkIdType>> cells;
  };
  for (const Case& c :
       std::vector<Case>{{"one polyline", {{0, 1, 2}}}, {"two segments", {{0, 1}, {1, 2}}}}) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(centreOf(10), centreOf(16), 0);
    points->InsertNextPoint(centreOf(40), centreOf(16), 0);
    points->InsertNextPoint(centreOf(40), centreOf(50), 0);
    vtkNew<vtkCellArray> lines;
    for (const std::vector<vtkIdType>& cell : c.cells) {
      lines->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
    }
    vtkNew<vtkPolyData> data;
    data->SetPoints(points);
    data->SetLines(lines);
    vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    vtkNew<vtkProperty> property;
    vtkDisplay display;
    display.setMapperObject(mapper.Get());
    display.setPropertyObject(property.Get());
    drawPass(display, render::irenderable::OpaquePass);
    EXPECT_GE(litPixels(12, 38, 15, 17), 26) << "along row 16";
    EXPECT_GE(litPixels(39, 41, 18, 48), 30) << "up column 40";
  }
}

// Normals or colours with fewer entries than the points or cells that index them are refused:
// nothing is drawn. The same square with full arrays is drawn.
TEST_F(VtkDisplayGL, ShortNormalsOrColoursOrStrayPointsAreRefused) {
  useLinkedVtkOps();
  struct Case {
    std::string name;
    int pointNormals;  // entries given, or -1 for none
    int cellNormals;
    int pointColours;
    int cellColours;
    bool drawn;
    vtkIdType lastId = 3;  // the upper triangle's last point
  };
  for (const Case& c :
       std::vector<Case>{{"full arrays", 4, -1, 4, -1, true},
                         {"full cell arrays", -1, 2, -1, 2, true},
                         {"short point normals", 2, -1, -1, -1, false},
                         {"short cell normals", -1, 1, -1, -1, false},
                         {"short point colours", -1, -1, 3, -1, false},
                         {"short cell colours", -1, -1, -1, 1, false},
                         {"no cells' colours", -1, -1, -1, 0, false},
                         {"a point past the last", 4, -1, 4, -1, false, 4},
                         {"a negative point", -1, -1, -1, -1, false, -1},
                         {"a point far past the last", -1, 2, -1, 2, false, 1 << 30}}) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    vtkNew<vtkPoints> points;
    for (auto [x, y] :
         std::vector<std::array<double, 2>>{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}) {
      points->InsertNextPoint(x, y, 0);
    }
    vtkNew<vtkCellArray> polys;
    const vtkIdType lower[] = {0, 1, 2};
    const vtkIdType upper[] = {0, 2, c.lastId};
    polys->InsertNextCell(3, lower);
    polys->InsertNextCell(3, upper);
    vtkNew<vtkPolyData> data;
    data->SetPoints(points);
    data->SetPolys(polys);
    auto normals = [](int count) {
      vtkNew<vtkFloatArray> array;
      array->SetNumberOfComponents(3);
      for (int i = 0; i < count; ++i) array->InsertNextTuple3(0, 0, 1);
      return vtkSmartPointer<vtkFloatArray>(array.Get());
    };
    auto colours = [](int count) {
      vtkNew<vtkUnsignedCharArray> array;
      array->SetNumberOfComponents(4);
      for (int i = 0; i < count; ++i) array->InsertNextTuple4(255, 255, 255, 255);
      return vtkSmartPointer<vtkUnsignedCharArray>(array.Get());
    };
    if (c.pointNormals >= 0) data->GetPointData()->SetNormals(normals(c.pointNormals));
    if (c.cellNormals >= 0) data->GetCellData()->SetNormals(normals(c.cellNormals));
    if (c.pointColours >= 0) data->GetPointData()->SetScalars(colours(c.pointColours));
    if (c.cellColours >= 0) data->GetCellData()->SetScalars(colours(c.cellColours));
    vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->SetColorModeToDirectScalars();
    if (c.cellColours >= 0) mapper->SetScalarModeToUseCellData();
    vtkNew<vtkProperty> property;
    vtkDisplay display;
    display.setMapperObject(mapper.Get());
    display.setPropertyObject(property.Get());
    glDisable(GL_CULL_FACE);
    drawPass(display, render::irenderable::OpaquePass);
    EXPECT_EQ(litPixels(0, 63, 0, 63) > 0, c.drawn);
  }
}

}  // namespace vtk_display_test
