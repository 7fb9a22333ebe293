package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.awt.Frame;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.atomic.AtomicBoolean;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * A frame showing one RenderComponent with a GL context made on it through initResources (under
 * the tests' X server), for the display tests: a render window whose context group the tests draw
 * through on the AWT thread. The caller loads the library first.
 */
final class DisplayWindow {
    final Frame frame;
    final RenderComponent canvas;
    final RenderWindow window;

    private DisplayWindow(Frame frame, RenderComponent canvas, RenderWindow window) {
        this.frame = frame;
        this.canvas = canvas;
        this.window = window;
    }

    /**
     * Shows a canvas of the given size and writes the render window's creation to out, without
     * running it: the caller runs it and makes the context (makeContext) on the thread that is to
     * own the window's context group.
     */
    static DisplayWindow show(String title, int width, int height, CommandBuffer out)
            throws Exception {
        Frame[] frame = new Frame[1];
        RenderComponent[] canvas = new RenderComponent[1];
        EventQueue.invokeAndWait(() -> {
            frame[0] = new Frame(title);
            canvas[0] = new RenderComponent();
            canvas[0].setSize(width, height);
            frame[0].add(canvas[0]);
            frame[0].pack();
            frame[0].setVisible(true);
        });
        for (int i = 0; i < 200 && !canvas[0].isShowing(); ++i) Thread.sleep(10);
        assertTrue(canvas[0].isShowing());
        return new DisplayWindow(frame[0], canvas[0], new RenderWindow(out));
    }

    /**
     * Shows a canvas of the given size and makes its GL context on the AWT thread, running the
     * window's creation through out.
     */
    static DisplayWindow open(String title, int width, int height, CommandBuffer out)
            throws Exception {
        DisplayWindow shown = show(title, width, height, out);
        runOnAwt(out, CommandBuffer.replyBuffer(64));
        AtomicBoolean made = new AtomicBoolean();
        EventQueue.invokeAndWait(() -> made.set(shown.makeContext()));
        assertTrue(made.get(), "a GL context on the canvas");
        return shown;
    }

    /**
     * Makes the canvas's GL context for the window on the calling thread (8-bit channels, 24-bit
     * depth, 8-bit stencil), answering whether initResources made it.
     */
    boolean makeContext() {
        return canvas.initResources(window.key(), 0, 1, 0, 2, new int[] {8, 8, 8, 8}, 0,
                new int[] {0, 0, 0, 0}, 24, 8);
    }

    /** A RenderBuffer of size x size pixels drawing through the window, showing nothing yet. */
    static RenderBuffer buffer(RenderWindow window, int size, CommandBuffer out) {
        RenderBuffer buffer = new RenderBuffer(out);
        DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, buffer, window);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, buffer, new int[] {size, size});
        return buffer;
    }

    /** Frees the canvas's GL resources and closes the frame. */
    void close() throws Exception {
        EventQueue.invokeAndWait(() -> {
            canvas.freeResources(window.key());
            frame.dispose();
        });
    }

    /**
     * Runs the written commands on the AWT thread, which owns the window's context group (every
     * surface is made, drawn and dropped there), replying from the start of reply, and raises their
     * error here.
     */
    static void runOnAwt(CommandBuffer out, java.nio.ByteBuffer reply) throws Exception {
        reply.clear();
        onAwt(() -> {
            out.run(reply);
            return null;
        });
    }

    /**
     * Runs the work on the AWT thread and answers its result, raising here the exception it threw
     * (the natives raise checked exceptions too: a failed render is a java.lang.Exception).
     */
    static <T> T onAwt(Callable<T> work) throws Exception {
        Object[] result = new Object[1];
        Exception[] thrown = new Exception[1];
        EventQueue.invokeAndWait(() -> {
            try {
                result[0] = work.call();
            } catch (Exception e) {
                thrown[0] = e;
            }
        });
        if (thrown[0] != null) throw thrown[0];
        @SuppressWarnings("unchecked")
        T answer = (T) result[0];
        return answer;
    }

    /**
     * Runs the work on the executor's thread and answers its result, raising here the exception or
     * error it threw.
     */
    static <T> T onWorker(ExecutorService worker, Callable<T> work) throws Exception {
        try {
            return worker.submit(work).get();
        } catch (ExecutionException e) {
            if (e.getCause() instanceof Exception cause) throw cause;
            if (e.getCause() instanceof Error error) throw error;
            throw e;
        }
    }
}
