package quenvale.util;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Canvas;
import java.awt.EventQueue;
import java.awt.Frame;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;

/** Window handles of AWT components (tag "display", under the tests' X server). */
@Tag("display")
class Win32NativeDisplayTest {
    @Test
    void aShownCanvasHasAWindowAndAnUnshownOneNone() throws Exception {
        NativeLibrary.load();
        Frame[] frame = new Frame[1];
        Canvas[] canvas = new Canvas[1];
        EventQueue.invokeAndWait(() -> {
            frame[0] = new Frame("window handle test");
            canvas[0] = new Canvas();
            canvas[0].setSize(32, 32);
            frame[0].add(canvas[0]);
            frame[0].pack();
            frame[0].setVisible(true);
        });
        try {
            for (int i = 0; i < 200 && !canvas[0].isShowing(); ++i) Thread.sleep(10);
            assertTrue(canvas[0].isShowing());
            AtomicLong shown = new AtomicLong();
            AtomicLong again = new AtomicLong();
            AtomicLong unshown = new AtomicLong(-1);
            EventQueue.invokeAndWait(() -> {
                shown.set(Win32Native.getHwnd(canvas[0]));
                again.set(Win32Native.getHwnd(canvas[0]));
                unshown.set(Win32Native.getHwnd(new Canvas()));
            });
            assertNotEquals(0, shown.get());
            assertEquals(shown.get(), again.get(), "one window, one id");
            assertEquals(0, unshown.get());
        } finally {
            EventQueue.invokeAndWait(() -> frame[0].dispose());
        }
    }
}
