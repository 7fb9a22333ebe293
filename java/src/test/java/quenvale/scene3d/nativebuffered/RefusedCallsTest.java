package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * Calls the library refuses change nothing (tag "display", under the tests' X server). A scene of
 * a red triangle drawn with a material over a blue background is drawn off screen through a window
 * whose context group belongs to the AWT thread; after each refusal (a window's resources made or
 * freed from another thread, a render of any surface from another thread, memory a RenderBuffer
 * cannot use) the AWT thread draws the same pixels as before it. A group whose render thread has
 * ended belongs to the next thread that draws with it.
 */
@Tag("display")
class RefusedCallsTest {
    private static final int SIZE = 64;
    private static final int ROW = 3 * SIZE;
    private static final byte UNTOUCHED = (byte) 0x5A;
    private static DisplayWindow display;
    private static CommandBuffer out;
    private static ByteBuffer reply;
    private static TriangleView view;
    private static ByteBuffer pixels;
    private static byte[] before;

    /** The red triangle scene, drawn into a RenderBuffer of SIZE x SIZE through a window. */
    private static final class TriangleView {
        final RedTriangleScene scene = new RedTriangleScene(out);
        final RenderBuffer buffer;

        /** Writes the commands that build the view on the window. */
        TriangleView(RenderWindow window) {
            buffer = DisplayWindow.buffer(window, SIZE, out);
            DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, scene.panel);
        }

        /** Writes the deletes of the view's objects. */
        void delete() {
            buffer.delete(out);
            scene.delete(out);
        }
    }

    @BeforeAll
    static void drawTheScene() throws Exception {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
        display = DisplayWindow.open("refused calls test", 32, 32, out);
        view = new TriangleView(display.window);
        DisplayWindow.runOnAwt(out, reply);
        pixels = ByteBuffer.allocateDirect(SIZE * ROW);
        view.buffer.usePixels(pixels, ROW);
        before = draw(pixels, ROW);
        RedTriangleScene.assertDrawn(before, SIZE, "the AWT thread's picture");
    }

    @AfterAll
    static void closeWindow() throws Exception {
        view.delete();
        DisplayWindow.runOnAwt(out, reply);
        display.close();
    }

    /**
     * Renders the view on the AWT thread into memory of rows stride bytes apart, filled with
     * UNTOUCHED first, and answers the picture's rows.
     */
    private static byte[] draw(ByteBuffer memory, int stride) throws Exception {
        fill(memory, memory.capacity());
        DispatchIndices.RenderBufferMethods.renderRect(out, view.buffer,
                new int[] {0, 0, SIZE, SIZE});
        DisplayWindow.runOnAwt(out, reply);
        return rows(memory, stride);
    }

    private static byte[] rows(ByteBuffer memory, int stride) {
        byte[] picture = new byte[SIZE * ROW];
        for (int row = 0; row < SIZE; ++row) memory.get(row * stride, picture, row * ROW, ROW);
        return picture;
    }

    private static void fill(ByteBuffer memory, int bytes) {
        for (int i = 0; i < bytes; ++i) memory.put(i, UNTOUCHED);
    }

    /** Runs the work on a thread of its own and answers what it threw; null for nothing. */
    private static Throwable onAnotherThread(Executable work) throws InterruptedException {
        Throwable[] thrown = new Throwable[1];
        Thread thread = new Thread(() -> {
            try {
                work.execute();
            } catch (Throwable e) {
                thrown[0] = e;
            }
        });
        thread.start();
        thread.join();
        return thrown[0];
    }

    private static void runCommandsHere() {
        reply.clear();
        out.run(reply);
    }

    @Test
    void initResourcesOfTheMadeWindowFromAnotherThreadIsRefused() throws Exception {
        Throwable thrown = onAnotherThread(() -> display.canvas.initResources(display.window.key(),
                0, 1, 0, 2, new int[] {8, 8, 8, 8}, 0, new int[] {0, 0, 0, 0}, 24, 8));
        assertInstanceOf(IllegalStateException.class, thrown);
        assertArrayEquals(before, draw(pixels, ROW));
    }

    @Test
    void freeResourcesFromAnotherThreadIsRefused() throws Exception {
        Throwable thrown =
                onAnotherThread(() -> display.canvas.freeResources(display.window.key()));
        assertInstanceOf(IllegalStateException.class, thrown);
        assertArrayEquals(before, draw(pixels, ROW));
    }

    /**
     * One fault, one exception: a render from another thread raises IllegalStateException for
     * every kind of surface, a file without a path included, and writes no file.
     */
    @Test
    void aRenderFromAnotherThreadIsAnIllegalStateExceptionOnEverySurface() throws Exception {
        Path dir = Files.createTempDirectory("refused-calls");
        File png = dir.resolve("never.png").toFile();
        RenderFile file = new RenderFile(out);
        DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, file, display.window);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, file, new int[] {16, 16});
        DisplayWindow.runOnAwt(out, reply);
        int[] rect = {0, 0, 16, 16};
        Map<String, Runnable> renders = new LinkedHashMap<>();
        renders.put("window", () -> DispatchIndices.ConcreteRenderSurfaceMethods.renderRect(out,
                display.window, new int[] {0, 0, 32, 32}));
        renders.put("buffer", () -> DispatchIndices.RenderBufferMethods.renderRect(out,
                view.buffer, new int[] {0, 0, SIZE, SIZE}));
        renders.put("file without a path",
                () -> DispatchIndices.RenderFileMethods.renderRect(out, file, rect));
        renders.put("file with a path", () -> {
            DispatchIndices.RenderFileMethods.setPath(out, file, png.getPath());
            DispatchIndices.RenderFileMethods.renderRect(out, file, rect);
        });
        renders.put("renderToFile", () -> DispatchIndices.RenderFileMethods.renderToFile(out,
                file, png.getPath(), rect));
        try {
            for (Map.Entry<String, Runnable> render : renders.entrySet()) {
                render.getValue().run();
                Throwable thrown = onAnotherThread(RefusedCallsTest::runCommandsHere);
                assertInstanceOf(IllegalStateException.class, thrown, render.getKey());
                assertFalse(png.exists(), render.getKey());
                assertArrayEquals(before, draw(pixels, ROW), render.getKey());
            }
        } finally {
            file.delete(out);
            DisplayWindow.runOnAwt(out, reply);
            Files.deleteIfExists(png.toPath());
            Files.deleteIfExists(dir);
        }
    }

    /**
     * Memory the buffer cannot use is refused with the reason, before the memory given before is
     * let go: the buffer's pixels are still that memory, and the next render draws into it.
     */
    @Test
    void memoryTheBufferCannotUseIsRefusedAndTheMemoryBeforeStays() throws Exception {
        Object[][] cases = {
            {196, SIZE * 196, "A row stride of 196 bytes is not a whole number of 3-byte pixels"},
            {189, SIZE * ROW,
                "A row stride of 189 bytes is shorter than the buffer's rows of 192 bytes"},
            {6, SIZE * ROW,
                "A row stride of 6 bytes is shorter than the buffer's rows of 192 bytes"},
            {ROW, SIZE * ROW - 1, "Memory of 12287 bytes cannot hold the buffer's 64 rows of 192 "
                + "bytes, 192 bytes apart, which need 12288 bytes"},
        };
        for (Object[] c : cases) {
            int stride = (Integer) c[0];
            ByteBuffer other = ByteBuffer.allocateDirect((Integer) c[1]);
            IllegalArgumentException refused = assertThrows(IllegalArgumentException.class,
                    () -> view.buffer.usePixels(other, stride));
            assertEquals(c[2], refused.getMessage());
            ByteBuffer seen = view.buffer.pixels();
            assertNotNull(seen, "the memory before");
            assertEquals(pixels.capacity(), seen.capacity());
            pixels.put(0, (byte) 7);
            assertEquals(7, seen.get(0), "a view of the memory before");
            assertArrayEquals(before, draw(pixels, ROW), "drawn into the memory before");
        }
    }

    /**
     * Memory given as a slice of a larger buffer: a render writes the picture into the slice and
     * never into the guard region after it, whatever the stride, and when the picture grew after
     * the memory was given the render fails instead. A slice one byte short is refused.
     */
    @Test
    void aRenderNeverWritesPastTheMemoryJavaGave() throws Exception {
        final int guard = 512;
        try {
            for (int stride : new int[] {ROW, ROW + 3, 2 * ROW}) {
                int bytes = (SIZE - 1) * stride + ROW;
                ByteBuffer whole = ByteBuffer.allocateDirect(bytes + guard);
                fill(whole, whole.capacity());
                ByteBuffer slice = whole.slice(0, bytes);
                assertThrows(IllegalArgumentException.class,
                        () -> view.buffer.usePixels(whole.slice(0, bytes - 1), stride));
                view.buffer.usePixels(slice, stride);
                assertArrayEquals(before, draw(slice, stride), "stride " + stride);
                assertGuardUntouched(whole, bytes, stride);

                DispatchIndices.ARenderSurfaceMethods.setSize(out, view.buffer,
                        new int[] {SIZE, SIZE + 1});
                DispatchIndices.RenderBufferMethods.renderRect(out, view.buffer,
                        new int[] {0, 0, SIZE, SIZE + 1});
                assertThrows(Exception.class, () -> DisplayWindow.runOnAwt(out, reply));
                assertGuardUntouched(whole, bytes, stride);
                DispatchIndices.ARenderSurfaceMethods.setSize(out, view.buffer,
                        new int[] {SIZE, SIZE});
                DisplayWindow.runOnAwt(out, reply);
            }
        } finally {
            view.buffer.usePixels(pixels, ROW);
        }
        assertArrayEquals(before, draw(pixels, ROW));
    }

    /**
     * Memory given for the buffer's size, then outgrown by a larger size: the render is refused
     * before anything is written, saying that the memory is too small for the size and why; back
     * at the size the memory holds, the render draws into it.
     */
    @Test
    void aRenderIntoMemoryTooSmallForTheSizeIsRefusedBeforeAnythingIsWritten() throws Exception {
        int larger = 2 * SIZE;
        fill(pixels, pixels.capacity());
        try {
            DispatchIndices.ARenderSurfaceMethods.setSize(out, view.buffer,
                    new int[] {larger, larger});
            DispatchIndices.RenderBufferMethods.renderRect(out, view.buffer,
                    new int[] {0, 0, larger, larger});
            Exception refused =
                    assertThrows(Exception.class, () -> DisplayWindow.runOnAwt(out, reply));
            assertEquals("The memory given is too small for the buffer's size of 128 x 128 "
                    + "pixels: a row stride of 192 bytes is shorter than the buffer's rows of 384 "
                    + "bytes", refused.getMessage());
            byte[] untouched = new byte[pixels.capacity()];
            Arrays.fill(untouched, UNTOUCHED);
            byte[] after = new byte[pixels.capacity()];
            pixels.get(0, after);
            assertArrayEquals(untouched, after, "no byte of the memory written");
        } finally {
            DispatchIndices.ARenderSurfaceMethods.setSize(out, view.buffer,
                    new int[] {SIZE, SIZE});
            DisplayWindow.runOnAwt(out, reply);
        }
        assertArrayEquals(before, draw(pixels, ROW));
    }

    private static void assertGuardUntouched(ByteBuffer whole, int from, int stride) {
        for (int i = from; i < whole.capacity(); ++i) {
            assertEquals(UNTOUCHED, whole.get(i), "stride " + stride + ", byte " + (i - from)
                    + " after the memory");
        }
    }

    /**
     * A window whose context a worker thread made and first drew with belongs, once that thread
     * has ended, to the next thread that draws with it: the AWT thread draws the worker's picture
     * again, pixel for pixel, and the triangle scene; from then on other threads are refused again.
     */
    @Test
    void aWindowWhoseRenderThreadEndedIsTakenByTheNextThreadThatDraws() throws Exception {
        DisplayWindow shown = DisplayWindow.show("refused calls test, worker window", 32, 32, out);
        RenderWindow window = shown.window;
        RenderBuffer first = new RenderBuffer(out);
        TriangleView[] scene = new TriangleView[1];
        ByteBuffer firstMemory = ByteBuffer.allocateDirect(16 * 16 * 3);
        byte[][] drawnThere = new byte[1][];
        try {
            Throwable thrown = onAnotherThread(() -> {
                runCommandsHere();
                assertTrue(shown.makeContext());
                scene[0] = new TriangleView(window);
                DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, first, window);
                DispatchIndices.ARenderSurfaceMethods.setSize(out, first, new int[] {16, 16});
                DispatchIndices.ARenderSurfaceMethods.setRoot(out, first,
                        RedTriangleScene.redPanel(out));
                runCommandsHere();
                first.usePixels(firstMemory, 16 * 3);
                DispatchIndices.RenderBufferMethods.renderRect(out, first,
                        new int[] {0, 0, 16, 16});
                runCommandsHere();
                drawnThere[0] = new byte[firstMemory.capacity()];
                firstMemory.get(0, drawnThere[0]);
            });
            assertNull(thrown);
            assertArrayEquals(new byte[] {(byte) 255, 0, 0}, Arrays.copyOf(drawnThere[0], 3),
                    "red, drawn on the worker");

            // The VM lets join return before the worker's native thread has ended: until it has,
            // the group is still the worker's.
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
            for (boolean drawn = false; !drawn;) {
                fill(firstMemory, firstMemory.capacity());
                DispatchIndices.RenderBufferMethods.renderRect(out, first,
                        new int[] {0, 0, 16, 16});
                try {
                    DisplayWindow.runOnAwt(out, reply);
                    drawn = true;
                } catch (IllegalStateException stillTheWorkers) {
                    if (System.nanoTime() > deadline) throw stillTheWorkers;
                    Thread.sleep(5);
                }
            }
            byte[] drawnOnAwt = new byte[firstMemory.capacity()];
            firstMemory.get(0, drawnOnAwt);
            assertArrayEquals(drawnThere[0], drawnOnAwt, "drawn again on the AWT thread");
            ByteBuffer sceneMemory = ByteBuffer.allocateDirect(SIZE * ROW);
            scene[0].buffer.usePixels(sceneMemory, ROW);
            DispatchIndices.RenderBufferMethods.renderRect(out, scene[0].buffer,
                    new int[] {0, 0, SIZE, SIZE});
            DisplayWindow.runOnAwt(out, reply);
            RedTriangleScene.assertDrawn(rows(sceneMemory, ROW), SIZE,
                    "the worker's scene drawn on the AWT thread");

            DispatchIndices.RenderBufferMethods.renderRect(out, first, new int[] {0, 0, 16, 16});
            assertInstanceOf(IllegalStateException.class,
                    onAnotherThread(RefusedCallsTest::runCommandsHere));
        } finally {
            if (scene[0] != null) scene[0].delete();
            first.delete(out);
            DisplayWindow.runOnAwt(out, reply);
            shown.close();
        }
    }

    /**
     * A worker thread draws the triangle scene in a window of its own, whose context group shares
     * nothing with the AWT thread's, between the AWT thread's draws of its own scene: both draw the
     * triangle every time, and the AWT thread the same pixels as before the worker drew.
     */
    @Test
    void aWorkerDrawingTheSceneInAGroupOfItsOwnLeavesTheAwtThreadsSceneAsItWas() throws Exception {
        DisplayWindow shown =
                DisplayWindow.show("refused calls test, a worker's own window", 32, 32, out);
        ExecutorService worker = Executors.newSingleThreadExecutor();
        RenderWindow window = shown.window;
        TriangleView[] workerView = new TriangleView[1];
        ByteBuffer workerMemory = ByteBuffer.allocateDirect(SIZE * ROW);
        try {
            DisplayWindow.onWorker(worker, () -> {
                runCommandsHere();
                assertTrue(shown.makeContext());
                workerView[0] = new TriangleView(window);
                runCommandsHere();
                workerView[0].buffer.usePixels(workerMemory, ROW);
                return null;
            });
            for (int round = 0; round < 3; ++round) {
                byte[] drawnThere = DisplayWindow.onWorker(worker, () -> {
                    fill(workerMemory, workerMemory.capacity());
                    DispatchIndices.RenderBufferMethods.renderRect(out, workerView[0].buffer,
                            new int[] {0, 0, SIZE, SIZE});
                    runCommandsHere();
                    return rows(workerMemory, ROW);
                });
                RedTriangleScene.assertDrawn(drawnThere, SIZE,
                        "the worker's picture, round " + round);
                assertArrayEquals(before, draw(pixels, ROW), "the AWT thread, round " + round);
            }
        } finally {
            DisplayWindow.onWorker(worker, () -> {
                if (workerView[0] != null) {
                    workerView[0].delete();
                    runCommandsHere();
                }
                shown.canvas.freeResources(window.key());
                return null;
            });
            worker.shutdown();
            EventQueue.invokeAndWait(() -> shown.frame.dispose());
        }
    }
}
