package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * A red triangle whose box is centred on the origin, drawn with a red material in a model scene
 * seen through a fitted orthographic camera, over a blue background, all in a root panel: red at
 * the view's centre, blue at its corners. For the display tests, with the plain red panel some of
 * them draw instead.
 */
final class RedTriangleScene {
    static final float[] RED = {1, 0, 0, 1};
    static final float[] BLUE = {0, 0, 1, 1};

    final NativeMaterial material;
    final GeomDisplay triangle;
    final ModelScene scene;
    final OrthoCamera camera;
    final SceneRenderer renderer;
    final ClearableBackground background;
    final OverlayLayout layout;
    final RenderPanel panel;

    /** Writes the commands that make the scene's objects and put them together. */
    RedTriangleScene(CommandBuffer out) {
        float[] corners = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        double[] box = {-1, -1, 0, 1, 1, 0};
        material = new NativeMaterial(out);
        material.init(out, GeomStreams.opaqueMaterial(RED));
        triangle = new GeomDisplay(out);
        triangle.init(out, GeomStreams.triangles(RED, material.key(), corners));
        scene = new ModelScene(out);
        scene.addSceneObjects(out, triangle);
        camera = new OrthoCamera(out);
        camera.fitToBox(out, box);
        camera.fitClipRangeToBox(out, box, 0.1);
        scene.setCamera(out, camera);
        renderer = new SceneRenderer(out);
        DispatchIndices.SceneRendererMethods.setCamera(out, renderer, camera);
        DispatchIndices.SceneRendererMethods.addObject(out, renderer, scene);
        background = new ClearableBackground(out);
        DispatchIndices.ClearableBackgroundMethods.setColor(out, background, BLUE);
        DispatchIndices.ClearableBackgroundMethods.setClearColor(out, background, true);
        layout = new OverlayLayout(out);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, background, 0, 1, 1);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, renderer, 0, 1, 1);
        panel = new RenderPanel(out);
        DispatchIndices.RenderPanelMethods.setLayout(out, panel, layout);
    }

    /** Writes the deletes of the scene's objects. */
    void delete(CommandBuffer out) {
        panel.delete(out);
        layout.delete(out);
        background.delete(out);
        renderer.delete(out);
        scene.delete(out);
        triangle.delete(out);
        camera.delete(out);
        material.delete(out);
    }

    /**
     * The scene as a buffer of size x size draws it (RGB rows, bottom row first): red at the
     * centre, from the material, and blue at the corner.
     */
    static void assertDrawn(byte[] rgb, int size, String what) {
        int centre = 3 * (size / 2 * size + size / 2);
        assertTrue((rgb[centre] & 0xFF) > 100 && (rgb[centre + 2] & 0xFF) < 40,
                what + ": red at the centre");
        assertArrayEquals(new byte[] {0, 0, (byte) 255}, new byte[] {rgb[0], rgb[1], rgb[2]},
                what + ": blue at the corner");
    }

    /** A panel of red alone: a box layout holding one red clearable background, no triangle. */
    static RenderPanel redPanel(CommandBuffer out) {
        RenderPanel panel = new RenderPanel(out);
        BoxLayout layout = new BoxLayout(out);
        ClearableBackground background = new ClearableBackground(out);
        DispatchIndices.ClearableBackgroundMethods.setColor(out, background, RED);
        DispatchIndices.ClearableBackgroundMethods.setClearColor(out, background, true);
        // Weight 1, filling its cell's width and height.
        DispatchIndices.BoxLayoutMethods.add(out, layout, background, 1, 3);
        DispatchIndices.RenderPanelMethods.setLayout(out, panel, layout);
        return panel;
    }
}
