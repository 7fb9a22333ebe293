// The extension tables loaded from a real context on the test's Xvfb server.

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSurface.h"
#include "gl/GLExtensions.h"
#include "gl/GLInfo.h"
#include "gl/platform/GLXExtensions.h"

using namespace gl;

namespace {

// One table row flattened into strings and flags, so that a test can loop over rows whose struct
// types differ. It is a copy: changes to the table after rowsOf() ran do not show in it.
struct RowView {
  std::string field;
  std::string name;
  bool available = false;
  std::vector<std::pair<std::string, bool>> entryPoints;  // lookup name, resolved
};

// Expands the table macro with three callbacks: ROW starts an element, and each FN adds to the
// last one. The macro must therefore issue a ROW before its FN lines, since rows.back() on an
// empty vector is undefined.
std::vector<RowView> rowsOf(const GLExtensions& table) {
  std::vector<RowView> rows;
#define ROW(field, name) rows.push_back({#field, name, table.field.available, {}});
// Stores only whether the pointer is set, under the name used for the lookup. That name can differ
// from the member: glGenTransformFeedback is looked up as "glGenTransformFeedbacks".
#define FN(field, member, lookup, type) \
  rows.back().entryPoints.emplace_back(lookup, table.field.member != nullptr);
#define END(field)
  VANDRILE_GL_EXTENSION_TABLE(ROW, FN, END)
#undef ROW
#undef FN
#undef END
  return rows;
}

class GLExtensionsTest : public testing::Test {
 protected:
  // Runs even when a failed ASSERT has left the test body early, so a context that a test made
  // current does not carry over into the next test of this process.
  void TearDown() override { glx::restoreBinding({}); }
};

TEST_F(GLExtensionsTest, RowsFollowTheDriverString) {
  auto surface = TestSurface::pbuffer();
  surface->loadExtensions();
  // The shared_ptr may be a temporary here, so the reference relies on the surface keeping the
  // table: the surface has to outlive it.
  const GLExtensions& table = *surface->glExtensions();
  // Loading made the context current only for its duration.
  EXPECT_EQ(glx::currentBinding().context, nullptr);
  // With an empty string each row would count as unlisted, and the comparisons below could pass on
  // a table that loaded nothing.
  ASSERT_FALSE(table.extensionString().empty());

  const std::vector<RowView> rows = rowsOf(table);
  // Pins the size of the table macro; adding or removing a row there means changing this number
  // too.
  ASSERT_EQ(rows.size(), 48u);
  std::ostringstream available;
  std::ostringstream unavailable;
  for (const RowView& row : rows) {
    SCOPED_TRACE(row.name);
    const bool listed = table.isListed(row.name.c_str());
    EXPECT_EQ(row.available, listed);
    // Checked in both directions: a listed row has all its pointers, and an unlisted one has none.
    // The second half matters because GLX may return an address for a function that the context
    // does not support.
    for (const auto& [name, resolved] : row.entryPoints) EXPECT_EQ(resolved, listed) << name;
    (row.available ? available : unavailable) << ' ' << row.name;
  }
  // These two belong to the table itself and not to a row, so the loop over rowsOf() does not
  // reach them.
  EXPECT_NE(table.glGetIntegeri_v, nullptr);
  EXPECT_NE(table.glGetInteger64i_v, nullptr);
  std::cout << "rows available:" << available.str() << "\nrows not available:" << unavailable.str()
            << '\n';

  // The pointers are the driver's functions: a buffer made through them exists.
  ASSERT_TRUE(surface->makeCurrent());
  ASSERT_TRUE(table.ARB_vertex_buffer_object.available);
  GLuint buffer = 0;
  table.ARB_vertex_buffer_object.glGenBuffersARB(1, &buffer);
  // glGenBuffersARB only reserves a name; the buffer object comes into being at its first bind,
  // and glIsBufferARB would report false before that.
  table.ARB_vertex_buffer_object.glBindBufferARB(GL_ARRAY_BUFFER, buffer);
  EXPECT_TRUE(table.ARB_vertex_buffer_object.glIsBufferARB(buffer));
  table.ARB_vertex_buffer_object.glDeleteBuffersARB(1, &buffer);
  EXPECT_FALSE(table.ARB_vertex_buffer_object.glIsBufferARB(buffer));
}

TEST_F(GLExtensionsTest, TransformFeedbackObjectsAreLookedUpByTheirRealNames) {
  std::set<std::string> asked;
  // Has to be in place before loadExtensions(), which does the lookups. It notes each name and
  // passes it on to the real lookup, so the loaded pointers can still be called below.
  ScopedResolver recording([&](const char* name) {
    asked.insert(name);
    return glx::glxProcAddress(name);
  });
  auto surface = TestSurface::pbuffer();
  surface->loadExtensions();
  const GLExtensions& table = *surface->glExtensions();
  ASSERT_TRUE(table.isListed("GL_ARB_transform_feedback2"));
  EXPECT_TRUE(asked.contains("glGenTransformFeedbacks"));
  // The singular form is only the member's name. Asking the driver for it would not find the
  // function that the extension defines.
  EXPECT_FALSE(asked.contains("glGenTransformFeedback"));
  ASSERT_TRUE(table.ARB_transform_feedback2.available);

  ASSERT_TRUE(surface->makeCurrent());
  GLuint feedback = 0;
  table.ARB_transform_feedback2.glGenTransformFeedback(1, &feedback);
  table.ARB_transform_feedback2.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
  // True only because of the bind above: like a buffer, a generated name is no object until it is
  // first bound.
  EXPECT_TRUE(table.ARB_transform_feedback2.glIsTransformFeedback(feedback));
  table.ARB_transform_feedback2.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
  table.ARB_transform_feedback2.glDeleteTransformFeedback(1, &feedback);
}

TEST_F(GLExtensionsTest, MissingEntryPointMakesItsRowUnavailable) {
  ScopedResolver missing([](const char* name) -> glx::Proc {
    // Compares the characters through string_view; == on two const char* would compare addresses.
    if (std::string_view(name) == "glFlushMappedBufferRange") return nullptr;
    return glx::glxProcAddress(name);
  });
  auto surface = TestSurface::pbuffer();
  surface->loadExtensions();
  const GLExtensions& table = *surface->glExtensions();
  // Shows that the extension itself is listed, so the row below can be unavailable only because of
  // the withheld function.
  ASSERT_TRUE(table.isListed("GL_ARB_map_buffer_range"));
  // One unresolved function is enough to turn the whole row off, while the pointers that were
  // found stay set. Callers therefore have to test available and not a single pointer.
  EXPECT_FALSE(table.ARB_map_buffer_range.available);
  EXPECT_NE(table.ARB_map_buffer_range.glMapBufferRange, nullptr);  // kept
  EXPECT_EQ(table.ARB_map_buffer_range.glFlushMappedBufferRange, nullptr);
  EXPECT_TRUE(table.ARB_copy_buffer.available);  // other rows are untouched
}

// A surface that binds a context to a drawable it was given. Once that
// drawable is destroyed, GLX refuses to make the context current with an X
// error, which must not end the process.
class DrawableSurface : public RenderSurface {
 public:
  // Neither the context nor the drawable is owned: the context must outlive this surface, and the
  // drawable may already be destroyed.
  DrawableSurface(glx::GlxContext& context, glx::Drawable drawable)
      : context_(context), drawable_(drawable) {}
  bool makeCurrent() override {
    // Uses the one drawable for both drawing and reading, and passes on whether the bind
    // succeeded.
    return glx::restoreBinding({context_.display(), drawable_, drawable_, context_.context()});
  }
  std::shared_ptr<GLExtensions> glExtensions() const override { return nullptr; }
  // A const method can hand out a mutable pointer here because context_ is a reference, and
  // constness of the surface does not extend to what it refers to.
  RenderContext* renderContext() const override { return &context_; }

 private:
  glx::GlxContext& context_;
  glx::Drawable drawable_;
};

// Uses two surfaces: owner lends its context to the binds that fail, while mine is current on this
// thread and shows whether each loader restores what it found.
TEST_F(GLExtensionsTest, ContextThatCannotBeMadeCurrentGivesEmptyTables) {
  auto owner = TestSurface::pbuffer();
  auto mine = TestSurface::pbuffer();
  const GLXExtensions windowSystem(*owner);
  ASSERT_TRUE(windowSystem.pbuffer.available);
  const glx::GlxContext& context = owner->context();
  // Mesa remembers a drawable it failed to bind and does not ask the server
  // about it again, so each surface below gets a destroyed pbuffer of its own.
  auto deadPbuffer = [&] {
    const int attributes[] = {0x8041 /* GLX_PBUFFER_WIDTH */, 8, 0x8040 /* GLX_PBUFFER_HEIGHT */, 8,
                              0};
    const glx::Drawable pbuffer =
        windowSystem.pbuffer.glXCreatePbuffer(context.display(), context.fbConfig(), attributes);
    windowSystem.pbuffer.glXDestroyPbuffer(context.display(), pbuffer);
    // Only the id is returned; the pbuffer it named is gone by now, so binding it fails.
    return pbuffer;
  };
  ASSERT_TRUE(mine->makeCurrent());

  DrawableSurface probe(owner->context(), deadPbuffer());
  // Confirms first that a destroyed pbuffer really cannot be bound. Without this, the empty tables
  // below would not be tied to a failed bind.
  EXPECT_FALSE(probe.makeCurrent());
  EXPECT_EQ(glx::currentBinding().context, nullptr);  // not left half-bound
  // The failed direct bind left nothing current, so mine has to be bound again before the loaders
  // are tested for restoring it.
  ASSERT_TRUE(mine->makeCurrent());

  DrawableSurface forTable(owner->context(), deadPbuffer());
  const GLExtensions table(forTable);
  EXPECT_TRUE(table.extensionString().empty());
  EXPECT_EQ(table.glGetIntegeri_v, nullptr);
  EXPECT_EQ(table.glGetInteger64i_v, nullptr);
  // The rows are still all there after a failed load, with their flags false and their pointers
  // null, so code can read them without a special case.
  for (const RowView& row : rowsOf(table)) {
    EXPECT_FALSE(row.available) << row.name;
    for (const auto& [name, resolved] : row.entryPoints) EXPECT_FALSE(resolved) << name;
  }
  // The scope put this thread's own context back.
  EXPECT_EQ(glx::currentBinding().context, mine->context().context());

  DrawableSurface forWindowSystem(owner->context(), deadPbuffer());
  const GLXExtensions emptyWindowSystem(forWindowSystem);
  EXPECT_TRUE(emptyWindowSystem.extensionString().empty());
  EXPECT_FALSE(emptyWindowSystem.pbuffer.available);
  EXPECT_FALSE(emptyWindowSystem.pixelFormat.available);

  DrawableSurface forInfo(owner->context(), deadPbuffer());
  // The capability query follows the same rule as the tables: with no context to ask, it returns a
  // record with default values.
  const GLInfo info = queryContextCaps(forInfo);
  EXPECT_TRUE(info.vendor.empty());
  EXPECT_EQ(info.maxTextureSize, 0);
  EXPECT_EQ(info.vendorCode, GLInfo::kVendorOther);
  EXPECT_EQ(glx::currentBinding().context, mine->context().context());
}

TEST_F(GLExtensionsTest, WindowSystemRows) {
  auto surface = TestSurface::pbuffer();
  const GLXExtensions table(*surface);
  ASSERT_FALSE(table.extensionString().empty());
  EXPECT_EQ(glx::currentBinding().context, nullptr);
  // Joins the version into one number, so 1.3 gives 103 and 1.4 gives 104. GLX 1.3 is the version
  // that made pbuffers and framebuffer configurations part of the core.
  EXPECT_GE(table.glxMajor() * 100 + table.glxMinor(), 103);

  EXPECT_EQ(table.createContext.available, table.isListed("GLX_ARB_create_context"));
  EXPECT_EQ(table.createContext.available,
            table.createContext.glXCreateContextAttribsARB != nullptr);
  EXPECT_EQ(table.createContextProfile.available, table.isListed("GLX_ARB_create_context_profile"));
  // Either of the two extensions is enough to make this row available.
  EXPECT_EQ(table.swapControl.available,
            table.isListed("GLX_EXT_swap_control") || table.isListed("GLX_MESA_swap_control"));
  EXPECT_TRUE(table.pbuffer.available);
  EXPECT_NE(table.pbuffer.glXCreatePbuffer, nullptr);
  EXPECT_TRUE(table.pixelFormat.available);
  EXPECT_NE(table.pixelFormat.glXChooseFBConfig, nullptr);
  EXPECT_FALSE(table.renderTexture.available);
  std::cout << "GLX " << table.glxMajor() << '.' << table.glxMinor()
            << "\nwindow-system rows: createContext " << table.createContext.available
            << ", createContextProfile " << table.createContextProfile.available << ", swapControl "
            << table.swapControl.available << ", pbuffer " << table.pbuffer.available
            << ", pixelFormat " << table.pixelFormat.available << ", renderTexture "
            << table.renderTexture.available << "\nGLX extensions: " << table.extensionString()
            << '\n';

  // The real pbuffer function through the table: a pbuffer of the context's
  // configuration reports its size.
  const int attributes[] = {0x8041 /* GLX_PBUFFER_WIDTH */, 32, 0x8040 /* GLX_PBUFFER_HEIGHT */, 16,
                            0};
  const glx::GlxContext& context = surface->context();
  // No context is current at this point. These calls take the display explicitly and do not need
  // one.
  const glx::Drawable pbuffer =
      table.pbuffer.glXCreatePbuffer(context.display(), context.fbConfig(), attributes);
  ASSERT_NE(pbuffer, 0u);
  unsigned width = 0;
  table.pbuffer.glXQueryDrawable(context.display(), pbuffer, 0x801D /* GLX_WIDTH */, &width);
  // Width and height were requested with different values, so a mix-up of the two would show as
  // 16.
  EXPECT_EQ(width, 32u);
  table.pbuffer.glXDestroyPbuffer(context.display(), pbuffer);
}

// A surface whose window-system record is not a GLX context.
class ForeignSurface : public RenderSurface {
 public:
  // Keeps a reference, so the wrapped surface must outlive this one. Everything is forwarded to it
  // except renderContext(), which returns null.
  explicit ForeignSurface(TestSurface& inner) : inner_(inner) {}
  bool makeCurrent() override { return inner_.makeCurrent(); }
  std::shared_ptr<GLExtensions> glExtensions() const override { return inner_.glExtensions(); }
  RenderContext* renderContext() const override { return nullptr; }

 private:
  TestSurface& inner_;
};

TEST_F(GLExtensionsTest, WindowSystemTableNeedsAGlxContext) {
  auto surface = TestSurface::pbuffer();
  ForeignSurface foreign(*surface);
  const GLExtensions gl(foreign);
  // The GL table needs only a surface that can be made current, so it loads fully even without a
  // GLX record.
  EXPECT_TRUE(gl.ARB_vertex_buffer_object.available);
  const GLXExtensions windowSystem(foreign);
  EXPECT_TRUE(windowSystem.extensionString().empty());
  EXPECT_FALSE(windowSystem.createContext.available);
  EXPECT_FALSE(windowSystem.pbuffer.available);

  // Installed after the surface was created, so only the table built below sees the missing query
  // function.
  ScopedResolver noQuery([](const char* name) -> glx::Proc {
    if (std::string_view(name) == "glXQueryExtensionsString") return nullptr;
    return glx::glxProcAddress(name);
  });
  const GLXExtensions withoutQuery(*surface);
  EXPECT_TRUE(withoutQuery.extensionString().empty());
  // The other lookups still go to the driver, yet without an extension string the whole
  // window-system table stays empty.
  EXPECT_FALSE(withoutQuery.pixelFormat.available);
}

// Needs a process of its own because Mesa takes the override from the environment, and contexts
// made earlier in this process would not follow a change. The body reports as text: an empty
// string means that all checks held.
TEST(GLExtensionsOverride, RemovedExtensionsLeaveTheirRows) {
  // "GL_ARB_texture_compression" is removed while "…_bptc" stays listed: only
  // the whole name counts, so the row of the shorter name goes.
  expectInFreshProcess(
      {{"MESA_EXTENSION_OVERRIDE",
        "-GL_ARB_copy_buffer -GL_EXT_texture3D -GL_EXT_texture_filter_anisotropic "
        "-GL_ARB_texture_compression"}},
      []() -> std::string {
        auto surface = TestSurface::pbuffer();
        surface->loadExtensions();
        const GLExtensions& table = *surface->glExtensions();
        std::string failures;
        // Collects failures instead of stopping at the first, so one run of the child process
        // reports all of them.
        auto check = [&](bool ok, const char* what) {
          if (!ok) failures += std::string(what) + "; ";
        };
        check(!table.ARB_copy_buffer.available, "copy_buffer row still available");
        check(table.ARB_copy_buffer.glCopyBufferSubData == nullptr, "copy_buffer pointer set");
        check(!table.EXT_texture3D.available, "texture3D row still available");
        check(!table.EXT_texture_filter_anisotropic.available, "anisotropic row still available");
        check(!table.ARB_texture_compression.available, "texture_compression row available");
        check(table.isListed("GL_ARB_texture_compression_bptc"), "bptc not listed");
        check(table.ARB_texture_compression_bptc.available, "bptc row not available");
        check(table.ARB_map_buffer_range.available, "map_buffer_range row lost");

        // The driver still answers the queries; the record ignores them.
        const GLInfo info = queryContextCaps(*surface);
        if (!surface->makeCurrent()) return "cannot make the surface current";
        GLint driver3D = 0;
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &driver3D);
        // Proves that the driver does have a value to give, so the zero in the record comes from
        // the removed extension and not from the driver.
        check(driver3D > 0, "driver has no 3-D texture size");
        check(info.max3dTextureSize == 0, "3-D texture size read without the extension");
        check(info.maxTextureMaxAnisotropy == 0, "anisotropy read without the extension");
        // The counterpart to the zeros above: the record was filled in, and only the fields tied
        // to removed extensions were left out.
        check(info.maxTextureSize > 0, "no maximum texture size");
        return failures;
      });
}

// Indexed queries entered the core after 2.1, and ARB_uniform_buffer_object also brings
// glGetIntegeri_v, so the test lowers the version and removes that extension as well.
TEST(GLExtensionsOverride, OldContextHasNoIndexedQueries) {
  expectInFreshProcess({{"MESA_GL_VERSION_OVERRIDE", "2.1"},
                        {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_uniform_buffer_object"}},
                       []() -> std::string {
                         auto surface = TestSurface::pbuffer();
                         surface->loadExtensions();
                         const GLExtensions& table = *surface->glExtensions();
                         const GLInfo info = queryContextCaps(*surface);
                         std::string failures;
                         // Guards the checks below: on a context with its normal version they
                         // would say nothing about an old one.
                         if (info.glVersion != GLVersion{2, 1, 0})
                           failures += "version override not applied; ";
                         if (table.glGetIntegeri_v) failures += "glGetIntegeri_v set; ";
                         if (table.glGetInteger64i_v) failures += "glGetInteger64i_v set; ";
                         // The per-axis limits can only be read with an indexed query, so without
                         // those functions they must stay zero, and so must the total.
                         if (info.maxComputeWorkGroupCount != std::array<std::int32_t, 3>{} ||
                             info.maxComputeWorkGroupSize != std::array<std::int32_t, 3>{} ||
                             info.maxComputeWorkGroupTotal != 0) {
                           failures += "compute work-group limits read; ";
                         }
                         return failures;
                       });
}

}  // namespace
