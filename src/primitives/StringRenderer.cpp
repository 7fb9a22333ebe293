/*
 * Keeps one label's text and placement, and turns them into text box, line places, corners and
 * draw calls on demand. Setters store a value and notify listeners; the text box is measured only
 * when something reads it. Drawing, bounds and picking all go through visitCorners and
 * anchorPoint, so they agree on where the label lies. The TextRenderer is shared: measuring moves
 * its pen and drawing replaces its camera, so the pen must be set after the last measurement and
 * the camera before corners are asked for.
 */
#include "primitives/StringRenderer.h"

#include "camera/Camera.h"
#include "gl/GLStateScopes.h"
#include "gl/RenderSurface.h"
#include "primdata/Primitives.h"
#include "primitives/TextRenderer.h"

#include <GL/gl.h>

#include <cstddef>
#include <vector>

namespace primitives {

StringRenderer::StringRenderer(const StringRenderer& other)
    : gl::IRenderable(other),
      render::picking::IPickable<render::picking::ScenePickTraits>(other),
      renderer_(other.renderer_),
      anchorObject_(other.anchorObject_),
      boxAnchor_(other.boxAnchor_),
      string_(other.string_),
      textBoxDirty_(other.textBoxDirty_),
      textBox_(other.textBox_),
      useRendererColor_(other.useRendererColor_) {
  // A copy hears the renderer and anchor object as the original does, so
  // labels kept by value (and copied when their container grows) still
  // learn of font and anchor changes.
  if (renderer_) renderer_->addListener(this);
  // Unlike setAnchorObject this needs no hearing check: the new copy has no listeners yet, so no
  // loop of notifications can close through it.
  if (anchorObject_) anchorObject_->addListener(this);
}

StringRenderer::~StringRenderer() {
  // Passing null takes the label off the listeners of a renderer that other labels may share and
  // that can outlive it; otherwise the renderer would keep a dangling pointer.
  setTextRenderer(nullptr);
  setAnchorObject(nullptr);
}

void StringRenderer::setTextRenderer(std::shared_ptr<TextRenderer> renderer) {
  if (renderer == renderer_) return;
  if (renderer_) renderer_->removeListener(this);
  renderer_ = std::move(renderer);
  if (renderer_) renderer_->addListener(this);
  modified(kAppearanceChanged);
}

void StringRenderer::setText(std::u16string text) {
  if (text == string_.text) return;
  string_.text = std::move(text);
  // Marked before the notification, so a listener that asks for the bounds at once gets a box
  // measured from the new text.
  textBoxDirty_ = true;
  modified(kExtentChanged);
}

void StringRenderer::setColor(const std::array<uint8_t, 4>& color) {
  if (color == string_.color) return;
  string_.color = color;
  modified(kAppearanceChanged);
}

void StringRenderer::setUseRendererColor(bool use) {
  if (use == useRendererColor_) return;
  useRendererColor_ = use;
  modified(kAppearanceChanged);
}

void StringRenderer::setAlignment(int32_t alignment) {
  if (alignment == string_.alignment) return;
  string_.alignment = alignment;
  modified(kAppearanceChanged);
}

// The text box stays valid: it is measured from the pen origin, and anchorPoint applies the
// justification afterwards.
void StringRenderer::setJustification(const std::array<float, 3>& justification) {
  if (justification == string_.justification) return;
  string_.justification = justification;
  modified(kExtentChanged);
}

void StringRenderer::setAnchorPoint(const Vec3& point) {
  // The translation sits in elements 3, 7 and 11, where anchorPoint reads it. Whatever transform
  // was held before is replaced whole, and two points that round to the same floats count as equal
  // and notify nobody.
  const std::array<float, 16> m{1, 0, 0, float(point[0]), 0, 1, 0, float(point[1]),
                                0, 0, 1, float(point[2]), 0, 0, 0, 1};
  if (m == string_.anchorTransform) return;
  string_.anchorTransform = m;
  modified(kExtentChanged);
}

void StringRenderer::setBoxAnchor(int32_t boxAnchor) {
  if (boxAnchor == boxAnchor_) return;
  boxAnchor_ = boxAnchor;
  modified(kExtentChanged);
}

HearingCheck StringRenderer::setAnchorObject(std::shared_ptr<Object3D> object) {
  if (object == anchorObject_) return {};
  // The hearing is switched while anchorObject_ still holds the old object, so both pointers are
  // alive here and a refusal returns with the old anchor in place.
  if (const HearingCheck check = hearInstead(*this, anchorObject_.get(), object.get()); !check) {
    return check;
  }
  anchorObject_ = std::move(object);
  modified(kAppearanceChanged);
  modified(kExtentChanged);
  return {};
}

void StringRenderer::setRenderString(const primdata::RenderString& string) {
  if (string == string_) return;
  // Both comparisons need the old string_, so they come before the assignment below.
  const bool textDiffers = string.text != string_.text;
  const bool extent = textDiffers || string.anchorTransform != string_.anchorTransform;
  if (textDiffers) textBoxDirty_ = true;
  string_ = string;
  modified(extent ? kExtentChanged : kAppearanceChanged);
}

bool StringRenderer::windowMode() const {
  return renderer_ && !renderer_->isModelSpace();
}

// The lines are views into the given text, not copies: they dangle once that text is changed or
// destroyed. Only U+000A splits, so a carriage return stays in its line.
std::vector<std::u16string_view> StringRenderer::splitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) {
      // After a trailing newline start equals the text's size, which substr accepts, giving the
      // empty last line: "a\n" yields "a" and "".
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool StringRenderer::updateTextBox() const {
  if (!textBoxDirty_) return true;
  textBox_ = Box();
  // Without a renderer the box is left empty and still dirty, so it is measured once one is set.
  if (!renderer_) return false;
  const std::vector<std::u16string_view> lines = splitLines(string_.text);
  // Works upwards from the last line. With a line height of 12, "a\nb\nc" puts c at 0, b at 12 and
  // a at 24, and the box grows over all three.
  double y = 0;
  bool measured = true;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    renderer_->setPenRaw({0, y, 0});
    measured &= renderer_->measure(*line, textBox_);
    y += renderer_->lineHeight();
  }
  // A box measured before the font could be read is measured again.
  if (measured) textBoxDirty_ = false;
  return measured;
}

const StringRenderer::Box& StringRenderer::textBox() const {
  updateTextBox();
  return textBox_;
}

// The views in the result point into string_.text and last only until the text changes. Measuring
// leaves the shared pen moved, so callers place the pen after this returns.
std::vector<StringRenderer::LinePlacement> StringRenderer::layoutLines() const {
  std::vector<LinePlacement> placed;
  if (!renderer_) return placed;
  const double widest = textBox().maxX;
  const std::vector<std::u16string_view> lines = splitLines(string_.text);
  double y = 0;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    double x = 0;
    if (string_.alignment == primdata::RenderString::AlignCentre ||
        string_.alignment == primdata::RenderString::AlignRight) {
      renderer_->setPenRaw({0, 0, 0});
      Box own;
      // Both widths include the same pixel offset, so it cancels out. With the widest line ending
      // at 100 and this one at 60, centring gives x = 20 and right alignment 40. A line that
      // cannot be measured stays at 0.
      if (renderer_->measure(*line, own)) {
        x = string_.alignment == primdata::RenderString::AlignCentre ? (widest - own.maxX) * 0.5
                                                                     : widest - own.maxX;
      }
    }
    placed.push_back({*line, x, y});
    y += renderer_->lineHeight();
  }
  return placed;
}

StringRenderer::Vec3 StringRenderer::anchorPoint(const Box& box,
                                                 const camera::Camera* camera) const {
  Vec3 b{0, 0, 0};
  if (anchorObject_) {
    const Box bounds = anchorObject_->getBounds();
    // With invalid bounds, or an unknown boxAnchor_, b stays zero and the anchor transform alone
    // places the label.
    if (bounds.isValid()) {
      switch (boxAnchor_) {
        case AnchorMin:
          b = {bounds.minX, bounds.minY, bounds.minZ};
          break;
        case AnchorMax:
          b = {bounds.maxX, bounds.maxY, bounds.maxZ};
          break;
        case AnchorCentre:
          b = {(bounds.minX + bounds.maxX) * 0.5, (bounds.minY + bounds.maxY) * 0.5,
               (bounds.minZ + bounds.maxZ) * 0.5};
          break;
        default:
          break;
      }
    }
  }
  const std::array<float, 16>& m = string_.anchorTransform;
  const Vec3 a{double(m[3]) / m[15] + b[0], double(m[7]) / m[15] + b[1],
               double(m[11]) / m[15] + b[2]};
  const std::array<float, 3>& j = string_.justification;
  // Without justification the box is not used, so an empty one does no harm here.
  if (j[0] == 0 && j[1] == 0 && j[2] == 0) return a;
  const Vec3 d{box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ};
  if (!windowMode() || !camera) return {a[0] - j[0] * d[0], a[1] - j[1] * d[1], a[2] - j[2] * d[2]};
  Vec3 w = camera->transformPoint(a, camera::ModelSpace, camera::WindowSpace);
  const std::array<int32_t, 2> offset = renderer_->pixelOffset();
  // Drawing adds the offset to the pen, so doubling it mirrors the gap. With offset 4 and width
  // 50, justification 0 spans 4 to 54 from the anchor; 1 moves back 58 and spans -54 to -4; 0.5
  // centres the text on the anchor.
  w[0] -= (2.0 * offset[0] + d[0]) * j[0];
  w[1] -= (2.0 * offset[1] + d[1]) * j[1];
  w[2] -= j[2] * d[2];
  return camera->transformPoint(w, camera::WindowSpace, camera::ModelSpace);
}

bool StringRenderer::visitCorners(bool useTextBox, bool windowCorners,
                                  const CornerVisitor& visit) const {
  if (!renderer_) return false;
  // In window mode without the text box this zero box remains, so the four corners coincide at the
  // anchor. Bounds thus take in a point and not a size in pixels, which would depend on the
  // camera.
  Box box(0, 0, 0, 0, 0, 0);
  if (useTextBox || !windowMode()) {
    updateTextBox();
    box = textBox_;
    if (box.maxX < box.minX) return false;
  }
  if (box.maxY < box.minY || box.maxZ < box.minZ) return false;
  // This is the shared renderer's camera, which any label drawn with it may have replaced.
  const camera::Camera* camera = renderer_->camera().get();
  const Vec3 a = anchorPoint(box, camera);
  const bool toWindow = camera && useTextBox && windowMode();
  Vec3 at = a;
  if (toWindow) {
    camera->validate();
    at = camera->transformPoint(a, camera::ModelSpace, camera::WindowSpace);
  }
  const double z = box.minZ + at[2];
  // The corners run round the rectangle from its minimum x and y, the order in which pick builds
  // its quad.
  const Vec3 corners[4] = {{box.minX + at[0], box.minY + at[1], z},
                           {box.maxX + at[0], box.minY + at[1], z},
                           {box.maxX + at[0], box.maxY + at[1], z},
                           {box.minX + at[0], box.maxY + at[1], z}};
  for (const Vec3& corner : corners) {
    if (toWindow && !windowCorners) {
      // The box is in pixels, so it was added to the anchor in window space and each corner is
      // taken back to model space on its own.
      visit(camera->transformPoint(corner, camera::WindowSpace, camera::ModelSpace));
    } else {
      visit(corner);
    }
  }
  return true;
}

void StringRenderer::expandBounds(Box& box, bool useTextBox, bool windowCorners) const {
  visitCorners(useTextBox, windowCorners, [&box](const Vec3& p) { box.expand(p[0], p[1], p[2]); });
}

bool StringRenderer::bindSurface(const render::irenderable::RInfo& info) {
  if (!bind(info.surface)) return false;
  if (renderer_ && info.surface) renderer_->setContext(info.surface->sharedContext());
  return true;
}

bool StringRenderer::prepare(const render::PrepareInfo& info) {
  if (!bind(info.surface)) return false;
  if (renderer_ && info.surface) renderer_->setContext(info.surface->sharedContext());
  return true;
}

bool StringRenderer::renderTranslucent(const render::irenderable::RInfo& info) {
  renderInColor(info, nullptr);
  return true;
}

void StringRenderer::renderInColor(const render::irenderable::RInfo& info,
                                   const std::array<float, 4>* given) {
  // Tested before begin, so an early return never leaves begin without its end.
  if (!isVisible() || !renderer_) return;
  gl::GLAttribScope scope(GL_ENABLE_BIT, 0);
  glDisable(GL_LIGHTING);
  // The label's own colour goes to the draw call: the shared renderer is
  // not changed, so its listeners hear nothing while labels are drawn.
  TextRenderer::Color color = renderer_->color();
  if (given != nullptr) {
    color = *given;
  } else if (!useRendererColor_) {
    for (int i = 0; i < 4; ++i) color[std::size_t(i)] = string_.color[std::size_t(i)] / 255.0f;
  }
  // Must come before expandBounds, which places the corners with the renderer's camera.
  renderer_->setCamera(info.camera);
  renderer_->begin(info);
  Box placedBox;
  // Asks for window corners so that in window mode the box has its size in pixels, as anchorPoint
  // expects; only the size of the box counts there.
  expandBounds(placedBox, true, true);
  const Vec3 a = anchorPoint(placedBox, info.camera.get());
  const camera::Camera* camera = windowMode() ? info.camera.get() : nullptr;
  Vec3 aw = a;
  if (camera) aw = camera->transformPoint(a, camera::ModelSpace, camera::WindowSpace);
  // layoutLines runs once, before the loop body, so its measuring cannot disturb the pen positions
  // set below.
  for (const LinePlacement& line : layoutLines()) {
    Vec3 p;
    if (camera) {
      // Line offsets are pixels and are added in window space; the sum goes back to model space
      // because setPenPosition takes a model point and projects it itself.
      p = camera->transformPoint({aw[0] + line.x, aw[1] + line.y, aw[2]}, camera::WindowSpace,
                                 camera::ModelSpace);
    } else {
      p = {a[0] + line.x, a[1] + line.y, a[2]};
    }
    renderer_->setPenPosition(p);
    renderer_->drawString(line.line, color);
  }
  renderer_->end();
}

void StringRenderer::modified(Modifiable* source, uint32_t flags) {
  // The mask covers bits 1 and 4, so code 0 leaves the box alone. Marking comes before the change
  // is passed on, and the measuring waits for the next read.
  if ((flags & 5) != 0 && dynamic_cast<Object3D*>(source) != nullptr) textBoxDirty_ = true;
  Modifiable::modified(flags);
}

void StringRenderer::pick(const render::picking::PickRequest& request) {
  // Runs before the visibility test, so even a hidden label must be owned by a shared pointer.
  const render::picking::ObjectPtr self = shared_from_this();
  if (!isVisible()) return;
  if (request.objectFilter && !request.objectFilter(self)) return;
  switch (request.mode) {
    case render::picking::PickRequest::RayPick:
    case render::picking::PickRequest::VolumePick: {
      primdata::Vertex v[4];
      int n = 0;
      primdata::QuadPrim quad;
      // visitCorners calls back four times or not at all, so n stays within v. The corners come in
      // model space in window mode too, since windowCorners is false.
      if (visitCorners(true, false, [&](const Vec3& p) {
            v[n].position = {float(p[0]), float(p[1]), float(p[2])};
            v[n].edgeFlag = true;
            ++n;
          })) {
        quad = primdata::QuadPrim(v[0], v[1], v[2], v[3]);
      }
      quad.pick(self, request);
      break;
    }
    case render::picking::PickRequest::EveryObject:
      // Reported without looking at the geometry, so a label with no measurable text is reported
      // as well.
      request.objectCallback(self);
      break;
    default:
      break;
  }
}

}  // namespace primitives
