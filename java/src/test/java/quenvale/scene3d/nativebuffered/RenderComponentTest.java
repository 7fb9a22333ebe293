package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.awt.image.BufferedImage;
import java.io.File;
import java.lang.ref.WeakReference;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicBoolean;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * A render window on a real AWT canvas (tag "display", under the tests' X server): its GL context
 * made through initResources, a panel with a red clearable background laid out on it and drawn,
 * and the same panel drawn off screen into a RenderBuffer over a direct ByteBuffer and into a
 * RenderFile PNG, whose red pixels are read back.
 */
@Tag("display")
class RenderComponentTest {
    private static DisplayWindow display;
    private static RenderComponent canvas;
    private static CommandBuffer out;
    private static ByteBuffer reply;
    private static RenderWindow window;

    @BeforeAll
    static void showWindow() throws Exception {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
        display = DisplayWindow.open("render component test", 64, 48, out);
        canvas = display.canvas;
        window = display.window;
    }

    @AfterAll
    static void closeWindow() throws Exception {
        display.close();
    }

    /** An off-screen surface of 32 x 16 pixels drawn through the window, showing a red panel. */
    private static void showRedPanel(VirtualRenderSurface surface) {
        DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, surface, window);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, surface, new int[] {32, 16});
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, surface, RedTriangleScene.redPanel(out));
    }

    private static void runOnAwt(Runnable work) throws Exception {
        EventQueue.invokeAndWait(work);
    }

    /**
     * Runs the written commands on the AWT thread, which owns the window's context group (every
     * surface is made, drawn and dropped there), and raises their error here.
     */
    private static void run() throws Exception {
        reply.clear();
        runOnAwtRethrowing(() -> out.run(reply));
    }

    @Test
    void theWindowDrawsItsRedPanel() throws Exception {
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, window, RedTriangleScene.redPanel(out));
        DispatchIndices.ARenderSurfaceMethods.setSize(out, window, new int[] {64, 48});
        DispatchIndices.ConcreteRenderSurfaceMethods.renderRect(out, window,
                new int[] {0, 0, 64, 48});
        DispatchIndices.ConcreteRenderSurfaceMethods.readDepth(out, window, 64, 0);
        run();
        assertEquals(1.0f, reply.getFloat(0), "outside the window the depth is the far plane");
    }

    /**
     * The window's context group belongs to the AWT thread, which made its context: a depth read
     * from this test's thread, which would make the window's context current here, is refused with
     * IllegalStateException, and the window goes on working on the AWT thread.
     */
    @Test
    void theWindowsContextIsMadeCurrentOnItsRenderThreadOnly() throws Exception {
        DispatchIndices.ARenderSurfaceMethods.setSize(out, window, new int[] {64, 48});
        DispatchIndices.ConcreteRenderSurfaceMethods.readDepth(out, window, 1, 1);
        run();
        DispatchIndices.ConcreteRenderSurfaceMethods.readDepth(out, window, 1, 1);
        reply.clear();
        assertThrows(IllegalStateException.class, () -> out.run(reply));
        DispatchIndices.ConcreteRenderSurfaceMethods.renderRect(out, window,
                new int[] {0, 0, 64, 48});
        DispatchIndices.ConcreteRenderSurfaceMethods.readDepth(out, window, 1, 1);
        run();
    }

    @Test
    void aRenderBufferOverADirectByteBufferReadsRed() throws Exception {
        RenderBuffer buffer = new RenderBuffer(out);
        showRedPanel(buffer);
        run();
        ByteBuffer pixels = ByteBuffer.allocateDirect(32 * 3 * 16);
        buffer.usePixels(pixels, 32 * 3);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer, new int[] {0, 0, 32, 16});
        run();
        for (int offset : new int[] {0, 3 * (8 * 32 + 16), pixels.capacity() - 3}) {
            assertEquals(255, pixels.get(offset) & 0xFF, "red at " + offset);
            assertEquals(0, pixels.get(offset + 1) & 0xFF, "green at " + offset);
            assertEquals(0, pixels.get(offset + 2) & 0xFF, "blue at " + offset);
        }
        ByteBuffer seen = buffer.pixels();
        assertNotNull(seen);
        assertEquals(pixels.capacity(), seen.capacity());

        // Memory too small for the picture is refused.
        assertThrows(IllegalArgumentException.class,
                () -> buffer.usePixels(ByteBuffer.allocateDirect(32 * 3 * 15), 32 * 3));
        // A heap buffer has no address to render into.
        assertThrows(IllegalArgumentException.class,
                () -> buffer.usePixels(ByteBuffer.allocate(32 * 3 * 16), 32 * 3));
    }

    @Test
    void thePixelsAreNeverMoreThanTheirMemoryNorOutliveIt() throws Exception {
        // Memory of Java's for a picture of 15 rows, which then grows to 64: the view covers the
        // memory.
        RenderBuffer buffer = new RenderBuffer(out);
        showRedPanel(buffer);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, buffer, new int[] {32, 15});
        run();
        ByteBuffer memory = ByteBuffer.allocateDirect(32 * 3 * 15);
        buffer.usePixels(memory, 32 * 3);
        assertEquals(memory.capacity(), buffer.pixels().capacity());
        DispatchIndices.ARenderSurfaceMethods.setSize(out, buffer, new int[] {32, 64});
        run();
        ByteBuffer view = buffer.pixels();
        assertEquals(memory.capacity(), view.capacity());
        view.put(7, (byte) 42);
        assertEquals(42, memory.get(7), "the view is the memory itself");
        // The view keeps the memory alive once the buffer has other memory and nothing else holds
        // it.
        WeakReference<ByteBuffer> given = new WeakReference<>(memory);
        memory = null;
        buffer.usePixels(ByteBuffer.allocateDirect(32 * 3 * 64), 32 * 3);
        for (int i = 0; i < 3; ++i) System.gc();
        assertNotNull(given.get(), "the view's memory was collected");
        assertEquals(42, view.get(7));

        // The buffer's own memory, made by a render of 32 x 16 without memory given: a copy of
        // its pixels, which stays when the buffer frees that memory, and no larger than it after
        // the picture grew.
        RenderBuffer own = new RenderBuffer(out);
        showRedPanel(own);
        DispatchIndices.RenderBufferMethods.renderRect(out, own, new int[] {0, 0, 32, 16});
        run();
        ByteBuffer copy = own.pixels();
        assertEquals(32 * 3 * 16, copy.capacity());
        assertEquals(255, copy.get(0) & 0xFF, "red");
        copy.put(0, (byte) 9);
        assertEquals(255, own.pixels().get(0) & 0xFF, "a write to the copy reached the buffer");
        DispatchIndices.ARenderSurfaceMethods.setSize(out, own, new int[] {32, 64});
        run();
        assertEquals(32 * 3 * 16, own.pixels().capacity());
        own.usePixels(ByteBuffer.allocateDirect(32 * 3 * 64), 32 * 3);
        assertEquals(9, copy.get(0));
        assertEquals(255, copy.get(3) & 0xFF);
    }

    @Test
    void aRenderFileWritesARedPng() throws Exception {
        Path dir = Files.createTempDirectory("render-file");
        File png = dir.resolve("red.png").toFile();
        RenderFile file = new RenderFile(out);
        showRedPanel(file);
        DispatchIndices.RenderFileMethods.renderToFile(out, file, png.getPath(),
                new int[] {0, 0, 32, 16});
        run();
        BufferedImage image = ImageIO.read(png);
        assertNotNull(image);
        assertEquals(32, image.getWidth());
        assertEquals(16, image.getHeight());
        assertEquals(0xFF0000, image.getRGB(16, 8) & 0xFFFFFF);
        assertEquals(0xFF0000, image.getRGB(0, 0) & 0xFFFFFF);

        // A file that cannot be written is reported.
        DispatchIndices.RenderFileMethods.renderToFile(out, file,
                dir.resolve("missing/red.png").toString(), new int[] {0, 0, 32, 16});
        assertThrows(Exception.class, RenderComponentTest::run);
        png.delete();
        Files.deleteIfExists(dir);
    }

    @Test
    void aWindowKeyThatNamesNothingIsAJavaException() throws Exception {
        AtomicBoolean threw = new AtomicBoolean();
        runOnAwt(() -> {
            try {
                canvas.initResources(987654, 0, 1, 0, 2, new int[] {8, 8, 8, 8}, 0,
                        new int[] {0, 0, 0, 0}, 24, 8);
            } catch (IllegalStateException e) {
                threw.set(true);
            }
        });
        assertTrue(threw.get());
        threw.set(false);
        runOnAwt(() -> {
            try {
                canvas.initResources(window.key(), 0, 1, 0, 2, new int[] {8, 8}, 0,
                        new int[] {0, 0, 0, 0}, 24, 8);
            } catch (IllegalArgumentException e) {
                threw.set(true);
            }
        });
        assertTrue(threw.get(), "colour bits need 4 elements");
    }

    private static void runOnAwtRethrowing(Runnable work) throws Exception {
        RuntimeException[] error = new RuntimeException[1];
        EventQueue.invokeAndWait(() -> {
            try {
                work.run();
            } catch (RuntimeException e) {
                error[0] = e;
            }
        });
        if (error[0] != null) throw error[0];
    }
}
