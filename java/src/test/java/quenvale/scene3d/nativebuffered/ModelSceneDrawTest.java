package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * A model scene built and drawn from Java alone (tag "display", under the tests' X server): a
 * geometry display initialised from a geometry stream of one red triangle with a material, in a
 * model scene seen through a fitted orthographic camera, drawn off screen into a RenderBuffer
 * over a blue background, and the triangle picked by a ray through its centre.
 */
@Tag("display")
class ModelSceneDrawTest {
    private static final int SIZE = 64;
    private static final float[] RED = {1, 0, 0, 1};
    private static final float[] BLUE = {0, 0, 1, 1};
    private static DisplayWindow display;
    private static RenderComponent canvas;
    private static RenderWindow window;
    private static CommandBuffer out;
    private static ByteBuffer reply;

    @BeforeAll
    static void showWindow() throws Exception {
        TestClassesLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
        display = DisplayWindow.open("model scene draw test", 32, 32, out);
        canvas = display.canvas;
        window = display.window;
    }

    @AfterAll
    static void closeWindow() throws Exception {
        display.close();
    }

    /** Runs the written commands on the AWT thread, which owns the window's context group. */
    private static void run() throws Exception {
        DisplayWindow.runOnAwt(out, reply);
        reply.rewind();
    }

    private static int[] rgb(ByteBuffer pixels, int x, int y) {
        int at = 3 * (y * SIZE + x);
        return new int[] {pixels.get(at) & 0xFF, pixels.get(at + 1) & 0xFF,
            pixels.get(at + 2) & 0xFF};
    }

    @Test
    void aRedTriangleIsDrawnAtTheCentreAndPickedThroughIt() throws Exception {
        // The triangle's box is centred on the origin, so the view's centre lies inside it and
        // the view's corners outside.
        float[] corners = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        double[] box = {-1, -1, 0, 1, 1, 0};
        NativeMaterial material = new NativeMaterial(out);
        material.init(out, GeomStreams.opaqueMaterial(RED));
        GeomDisplay display = new GeomDisplay(out);
        display.init(out, GeomStreams.triangles(RED, material.key(), corners));
        ModelScene scene = new ModelScene(out);
        scene.addSceneObjects(out, display);
        OrthoCamera camera = new OrthoCamera(out);
        camera.fitToBox(out, box);
        camera.fitClipRangeToBox(out, box, 0.1);
        scene.setCamera(out, camera);

        SceneRenderer renderer = new SceneRenderer(out);
        DispatchIndices.SceneRendererMethods.setCamera(out, renderer, camera);
        DispatchIndices.SceneRendererMethods.addObject(out, renderer, scene);
        ClearableBackground background = new ClearableBackground(out);
        DispatchIndices.ClearableBackgroundMethods.setColor(out, background, BLUE);
        DispatchIndices.ClearableBackgroundMethods.setClearColor(out, background, true);
        OverlayLayout layout = new OverlayLayout(out);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, background, 0, 1, 1);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, renderer, 0, 1, 1);
        RenderPanel panel = new RenderPanel(out);
        DispatchIndices.RenderPanelMethods.setLayout(out, panel, layout);
        RenderBuffer buffer = new RenderBuffer(out);
        DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, buffer, window);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, buffer, new int[] {SIZE, SIZE});
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, panel);
        run();
        ByteBuffer pixels = ByteBuffer.allocateDirect(3 * SIZE * SIZE);
        buffer.usePixels(pixels, 3 * SIZE);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer, new int[] {0, 0, SIZE, SIZE});
        run();

        int[] centre = rgb(pixels, SIZE / 2, SIZE / 2);
        assertTrue(centre[0] > 100 && centre[1] < 40 && centre[2] < 40,
                "red at the centre, not " + centre[0] + " " + centre[1] + " " + centre[2]);
        for (int[] corner : new int[][] {{0, 0}, {SIZE - 1, 0}, {0, SIZE - 1}, {SIZE - 1, SIZE - 1}}) {
            assertArrayEquals(new int[] {0, 0, 255}, rgb(pixels, corner[0], corner[1]),
                    "the background at " + corner[0] + ", " + corner[1]);
        }

        // A ray down through the triangle's centroid hits it once, at the centroid; a ray beside it
        // hits nothing.
        float[] hit = new float[3];
        assertEquals(1, pick(scene, 0, -1f / 3, hit), "the ray through the triangle");
        assertArrayEquals(new float[] {0, -1f / 3, 0}, hit, 1e-5f);
        assertEquals(0, pick(scene, 0.9f, 0.9f, hit), "beside the triangle");

        display.delete(out);
        scene.delete(out);
        renderer.delete(out);
        background.delete(out);
        panel.delete(out);
        layout.delete(out);
        buffer.delete(out);
        material.delete(out);
        camera.delete(out);
        run();
    }

    /** Triangle hits of a ray straight down through (x, y), and the first hit point. */
    private static int pick(ModelScene scene, float x, float y, float[] hit) throws Exception {
        quenvale.io.nativexfer.testclasses.DispatchIndices.PickerMethods.staticPick(out,
                scene, 0, new float[] {x, y, 5}, new float[] {0, 0, -1}, 10);
        run();
        int count = reply.getInt(0);
        for (int i = 0; i < 3; i++) hit[i] = reply.getFloat(4 + 4 * i);
        return count;
    }
}
