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
    private static DisplayWindow display;
    private static RenderWindow window;
    private static CommandBuffer out;
    private static ByteBuffer reply;

    @BeforeAll
    static void showWindow() throws Exception {
        TestClassesLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
        display = DisplayWindow.open("model scene draw test", 32, 32, out);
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
        RedTriangleScene scene = new RedTriangleScene(out);
        RenderBuffer buffer = DisplayWindow.buffer(window, SIZE, out);
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, scene.panel);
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
        assertEquals(1, pick(scene.scene, 0, -1f / 3, hit), "the ray through the triangle");
        assertArrayEquals(new float[] {0, -1f / 3, 0}, hit, 1e-5f);
        assertEquals(0, pick(scene.scene, 0.9f, 0.9f, hit), "beside the triangle");

        buffer.delete(out);
        scene.delete(out);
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
