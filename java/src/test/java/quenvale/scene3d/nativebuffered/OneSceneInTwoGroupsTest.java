package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.nio.ByteBuffer;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * One scene (a material, a geometry display, a model scene, its camera, a panel) shown in two
 * windows made without a share surface, so each draws through a context group of its own (tag
 * "display", under the tests' X server): the scene is drawn into a buffer of window A, then into
 * a buffer of window B, then into A's again, round after round, and every frame shows the red
 * triangle over blue, the same pixels in both. Window B's group belongs to the AWT thread, as A's
 * does, or to a worker thread of its own.
 */
@Tag("display")
class OneSceneInTwoGroupsTest {
    private static final int SIZE = 32;
    private static final int ROUNDS = 3;
    private static CommandBuffer out;
    private static ByteBuffer reply;

    @BeforeAll
    static void load() {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
    }

    /** The thread that owns window B's context group. */
    enum RenderThreadOfB {
        /** The AWT thread, which owns window A's group too. */
        AWT,
        /** A worker thread of its own. */
        WORKER,
    }

    /** Runs work on one thread and answers its result, raising what it threw. */
    private interface RenderThread {
        <T> T call(Callable<T> work) throws Exception;
    }

    private static final RenderThread AWT_THREAD = DisplayWindow::onAwt;

    private static RenderThread workerThread(ExecutorService worker) {
        return new RenderThread() {
            @Override
            public <T> T call(Callable<T> work) throws Exception {
                return DisplayWindow.onWorker(worker, work);
            }
        };
    }

    /** Runs the written commands on the thread. */
    private static void run(RenderThread thread) throws Exception {
        thread.call(() -> {
            reply.clear();
            out.run(reply);
            return null;
        });
    }

    /** The RGB rows the buffer draws of the panel on the thread (bottom row first). */
    private static byte[] drawn(RenderThread thread, RenderBuffer buffer, RenderPanel panel)
            throws Exception {
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, panel);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer, new int[] {0, 0, SIZE, SIZE});
        run(thread);
        ByteBuffer pixels = buffer.pixels();
        byte[] bytes = new byte[pixels.remaining()];
        pixels.get(bytes);
        return bytes;
    }

    @ParameterizedTest
    @EnumSource(RenderThreadOfB.class)
    void aSceneDrawnInTurnThroughTwoGroupsShowsTheTriangleInEach(RenderThreadOfB owner)
            throws Exception {
        ExecutorService worker = Executors.newSingleThreadExecutor();
        RenderThread threadOfB = owner == RenderThreadOfB.AWT ? AWT_THREAD : workerThread(worker);
        DisplayWindow a = DisplayWindow.open("one scene in two groups: A", SIZE, SIZE, out);
        DisplayWindow b = DisplayWindow.show("one scene in two groups: B, " + owner, SIZE, SIZE,
                out);
        RedTriangleScene scene = null;
        RenderBuffer inA = null;
        RenderBuffer inB = null;
        try {
            run(threadOfB);
            assertTrue(threadOfB.call(b::makeContext), "a GL context on window B");
            scene = new RedTriangleScene(out);
            inA = DisplayWindow.buffer(a.window, SIZE, out);
            run(AWT_THREAD);
            inB = DisplayWindow.buffer(b.window, SIZE, out);
            run(threadOfB);

            byte[] first = drawn(AWT_THREAD, inA, scene.panel);
            RedTriangleScene.assertDrawn(first, SIZE, "A's first frame");
            for (int round = 0; round < ROUNDS; ++round) {
                assertArrayEquals(first, drawn(threadOfB, inB, scene.panel),
                        "B, round " + round);
                assertArrayEquals(first, drawn(AWT_THREAD, inA, scene.panel),
                        "A again, round " + round);
            }
        } finally {
            if (scene != null) scene.delete(out);
            if (inA != null) inA.delete(out);
            run(AWT_THREAD);
            if (inB != null) inB.delete(out);
            run(threadOfB);
            threadOfB.call(() -> {
                b.canvas.freeResources(b.window.key());
                return null;
            });
            EventQueue.invokeAndWait(() -> b.frame.dispose());
            a.close();
            worker.shutdown();
        }
    }
}
