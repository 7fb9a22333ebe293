package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.nio.ByteBuffer;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * A canvas's GL resources freed and made again on the AWT thread, as the application does when a
 * canvas leaves its container and comes back (tag "display", under the tests' X server): a model
 * scene (a red triangle over a blue background) drawn before into the window and into a
 * RenderBuffer sharing it draws the same pixels after, into that buffer, into a new one and into
 * the window; a scene made after draws them too, into the old buffer and the new one.
 */
@Tag("display")
class ResourcesMadeAgainTest {
    private static final int SIZE = 32;
    private static CommandBuffer out;
    private static ByteBuffer reply;

    @BeforeAll
    static void load() {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
    }

    /** The ways the application makes a canvas's resources again. */
    enum Remake {
        /** freeResources, then initResources on the same native window. */
        FREE_THEN_INIT,
        /** freeResources, the canvas removed from its frame and added again, initResources. */
        REMOVED_AND_ADDED,
        /** initResources once more without freeResources. */
        INIT_AGAIN,
    }

    /** Runs the written commands on the AWT thread, which owns the window's context group. */
    private static void run() throws Exception {
        DisplayWindow.runOnAwt(out, reply);
        reply.rewind();
    }

    /** The RGB rows the buffer draws of the panel (its own memory, bottom row first). */
    private static byte[] drawn(RenderBuffer buffer, RenderPanel panel) throws Exception {
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, panel);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer, new int[] {0, 0, SIZE, SIZE});
        run();
        ByteBuffer pixels = buffer.pixels();
        byte[] bytes = new byte[pixels.remaining()];
        pixels.get(bytes);
        return bytes;
    }

    /** What the window shows of the panel: its depth at the centre and its pixels on screen. */
    private static final class WindowPicture {
        final float depth;
        final int[] rgb;

        WindowPicture(float depth, int[] rgb) {
            this.depth = depth;
            this.rgb = rgb;
        }
    }

    /**
     * The window's picture once it drew the panel. The canvas ignores the toolkit's paint
     * requests and the toolkit is idle first, so that nothing paints over the picture before it
     * is read from the screen. The screen is read through another connection to the X server
     * than the one the picture went through, and a window the toolkit has only just mapped or
     * sized can still be cleared by the server after the draw: a picture that does not show the
     * scene yet is drawn and read again, a few times, before it counts.
     */
    private static WindowPicture shown(DisplayWindow display, RenderPanel panel) throws Exception {
        Robot robot = new Robot();
        EventQueue.invokeAndWait(() -> display.canvas.setIgnoreRepaint(true));
        WindowPicture picture = null;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0) Thread.sleep(200);
            robot.waitForIdle();
            picture = drawnInWindow(robot, display, panel);
            if (showsRedTriangleOverBlue(picture)) break;
        }
        return picture;
    }

    private static WindowPicture drawnInWindow(Robot robot, DisplayWindow display,
            RenderPanel panel) throws Exception {
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, display.window, panel);
        DispatchIndices.ConcreteRenderSurfaceMethods.renderRect(out, display.window,
                new int[] {0, 0, SIZE, SIZE});
        DispatchIndices.ConcreteRenderSurfaceMethods.readDepth(out, display.window, SIZE / 2,
                SIZE / 2);
        run();
        float depth = reply.getFloat(0);
        Point[] at = new Point[1];
        EventQueue.invokeAndWait(() -> at[0] = display.canvas.getLocationOnScreen());
        BufferedImage image =
                robot.createScreenCapture(new Rectangle(at[0].x, at[0].y, SIZE, SIZE));
        return new WindowPicture(depth, image.getRGB(0, 0, SIZE, SIZE, null, 0, SIZE));
    }

    private static boolean showsRedTriangleOverBlue(WindowPicture picture) {
        int centre = picture.rgb[SIZE / 2 * SIZE + SIZE / 2];
        return ((centre >> 16) & 0xFF) > 100 && (centre & 0xFF) < 40
                && picture.rgb[0] == 0xFF0000FF;
    }

    /**
     * The red triangle over blue as the window shows it (ARGB, top row first): red at the centre,
     * blue at a corner, and the triangle's depth at the centre.
     */
    private static void assertRedTriangleOverBlue(WindowPicture picture, String what) {
        int centre = picture.rgb[SIZE / 2 * SIZE + SIZE / 2];
        assertTrue(((centre >> 16) & 0xFF) > 100 && (centre & 0xFF) < 40,
                what + ": red at the centre");
        assertEquals(0xFF0000FF, picture.rgb[0], what + ": blue at the corner");
        assertEquals(0.5f, picture.depth, 1e-3f, what + ": the triangle's depth at the centre");
    }

    private static void remake(DisplayWindow display, Remake how) throws Exception {
        AtomicBoolean made = new AtomicBoolean();
        EventQueue.invokeAndWait(() -> {
            if (how != Remake.INIT_AGAIN) display.canvas.freeResources(display.window.key());
            if (how == Remake.REMOVED_AND_ADDED) {
                display.frame.remove(display.canvas);
                display.frame.add(display.canvas);
                display.frame.validate();
            }
            made.set(display.makeContext());
        });
        assertTrue(made.get(), "initResources answers true");
        for (int i = 0; i < 200 && !display.canvas.isShowing(); ++i) Thread.sleep(10);
        assertTrue(display.canvas.isShowing());
    }

    @ParameterizedTest
    @EnumSource(Remake.class)
    void aSceneDrawsTheSamePixelsAfterItsWindowsResourcesAreMadeAgain(Remake how)
            throws Exception {
        DisplayWindow display = DisplayWindow.open("resources made again: " + how, SIZE, SIZE,
                out);
        try {
            RedTriangleScene before = new RedTriangleScene(out);
            RenderBuffer oldBuffer = DisplayWindow.buffer(display.window, SIZE, out);
            byte[] expected = drawn(oldBuffer, before.panel);
            RedTriangleScene.assertDrawn(expected, SIZE, "the first picture");
            WindowPicture shownBefore = shown(display, before.panel);
            assertRedTriangleOverBlue(shownBefore, "the window's first picture");

            remake(display, how);

            byte[] oldSceneOldBuffer = drawn(oldBuffer, before.panel);
            RenderBuffer newBuffer = DisplayWindow.buffer(display.window, SIZE, out);
            byte[] oldSceneNewBuffer = drawn(newBuffer, before.panel);
            WindowPicture shownAfter = shown(display, before.panel);
            RedTriangleScene after = new RedTriangleScene(out);
            byte[] newSceneOldBuffer = drawn(oldBuffer, after.panel);
            byte[] newSceneNewBuffer = drawn(newBuffer, after.panel);
            WindowPicture shownAfterNewScene = shown(display, after.panel);
            assertAll(
                    () -> assertArrayEquals(expected, oldSceneOldBuffer,
                            "the old scene in the old buffer"),
                    () -> assertArrayEquals(expected, oldSceneNewBuffer,
                            "the old scene in a new buffer"),
                    () -> assertEquals(shownBefore.depth, shownAfter.depth,
                            "the window's depth at the centre"),
                    () -> assertArrayEquals(shownBefore.rgb, shownAfter.rgb,
                            "the window's pixels"),
                    () -> assertEquals(shownBefore.depth, shownAfterNewScene.depth,
                            "the window's depth at the centre of a new scene"),
                    () -> assertArrayEquals(shownBefore.rgb, shownAfterNewScene.rgb,
                            "the window's pixels of a new scene"),
                    () -> assertArrayEquals(expected, newSceneOldBuffer,
                            "a new scene in the old buffer"),
                    () -> assertArrayEquals(expected, newSceneNewBuffer,
                            "a new scene in the new buffer"));

            before.delete(out);
            after.delete(out);
            oldBuffer.delete(out);
            newBuffer.delete(out);
            run();
        } finally {
            display.close();
        }
    }
}
