package vandrile.gui;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.awt.Frame;
import java.nio.ByteBuffer;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.scene3d.nativebuffered.RenderComponent;
import quenvale.scene3d.nativebuffered.RenderWindow;
import quenvale.util.Win32Native;

/**
 * The window natives leave the calling thread's processor mask as the user set it: a thread
 * narrowed to one processor is still narrowed after it fetched a canvas's window handle and made
 * a GL context on the canvas (tag "display", under the tests' X server).
 */
@Tag("display")
class WindowAffinityTest {
    @Test
    void aNarrowedThreadStaysNarrowed() throws Exception {
        SurfaceTestSupport.load();
        CommandBuffer out = new CommandBuffer(1 << 10);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        Frame[] frame = new Frame[1];
        RenderComponent[] canvas = new RenderComponent[1];
        EventQueue.invokeAndWait(() -> {
            frame[0] = new Frame("window affinity test");
            canvas[0] = new RenderComponent();
            canvas[0].setSize(32, 32);
            frame[0].add(canvas[0]);
            frame[0].pack();
            frame[0].setVisible(true);
        });
        RenderWindow window = new RenderWindow(out);
        try {
            for (int i = 0; i < 200 && !canvas[0].isShowing(); ++i) Thread.sleep(10);
            assertTrue(canvas[0].isShowing());
            int[] counts = new int[3];
            long[] handle = new long[1];
            boolean[] made = new boolean[1];
            EventQueue.invokeAndWait(() -> {
                out.run(reply);
                SurfaceTestSupport.narrowThreadAffinity();
                try {
                    counts[0] = SurfaceTestSupport.threadAffinityCount();
                    handle[0] = Win32Native.getHwnd(canvas[0]);
                    counts[1] = SurfaceTestSupport.threadAffinityCount();
                    made[0] = canvas[0].initResources(window.key(), 0, 1, 0, 2,
                            new int[] {8, 8, 8, 8}, 0, new int[] {0, 0, 0, 0}, 24, 8);
                    counts[2] = SurfaceTestSupport.threadAffinityCount();
                } finally {
                    SurfaceTestSupport.restoreThreadAffinity();
                }
            });
            assertEquals(1, counts[0]);
            assertNotEquals(0, handle[0]);
            assertTrue(made[0], "a GL context on the canvas");
            assertEquals(1, counts[1], "after getHwnd");
            assertEquals(1, counts[2], "after initResources");
        } finally {
            EventQueue.invokeAndWait(() -> {
                canvas[0].freeResources(window.key());
                frame[0].dispose();
            });
        }
    }
}
