#include "vtkview/VtkDisplay.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkNew.h>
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

}  // namespace vtk_display_test
