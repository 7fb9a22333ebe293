package vandrile.gui;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Canvas;
import java.awt.Frame;
import java.awt.EventQueue;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** Window surfaces on a real AWT canvas, under the tests' X server (tag "display"). */
@Tag("display")
class CanvasSurfaceTest {
    private static Frame frame;
    private static Canvas canvas;

    @BeforeAll
    static void showCanvas() throws Exception {
        SurfaceTestSupport.load();
        EventQueue.invokeAndWait(() -> {
            frame = new Frame("surface test");
            canvas = new Canvas();
            canvas.setSize(96, 64);
            frame.add(canvas);
            frame.pack();
            frame.setVisible(true);
        });
        for (int i = 0; i < 200 && !canvas.isShowing(); ++i) Thread.sleep(10);
        assertTrue(canvas.isShowing());
    }

    @AfterAll
    static void closeCanvas() throws Exception {
        EventQueue.invokeAndWait(() -> frame.dispose());
    }

    private static int[] clear(float red, float green, float blue) throws Exception {
        AtomicReference<int[]> result = new AtomicReference<>();
        EventQueue.invokeAndWait(() -> result.set(SurfaceTestSupport.clearCanvas(canvas, red, green, blue)));
        return result.get();
    }

    @Test
    void aContextOnTheCanvasClearsIt() throws Exception {
        assertArrayEquals(new int[] {0, 255, 0, 255, 0}, clear(0f, 1f, 0f));
        // Again, on a new context on the same canvas.
        assertArrayEquals(new int[] {255, 0, 255, 255, 0}, clear(1f, 0f, 1f));
    }

    @Test
    void aBadWindowFailsWithOneErrorAndTheVmKeepsRunning() throws Exception {
        String errors = SurfaceTestSupport.initOnWindowId(0x7fff0001L);
        assertTrue(errors.startsWith("ChoosePixelFormat failed: BadWindow"), errors);
        assertEquals(1, errors.lines().count(), errors);
        // The VM and the canvas still work.
        assertArrayEquals(new int[] {0, 0, 255, 255, 0}, clear(0f, 0f, 1f));
    }
}
