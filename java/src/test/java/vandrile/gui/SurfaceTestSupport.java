package vandrile.gui;

import java.awt.Canvas;
import vandrile.core.NativeLibrary;

/** Natives for the tests of window surfaces on AWT canvases (library vandrile_surface_testsupport). */
public final class SurfaceTestSupport {
    private SurfaceTestSupport() {}

    public static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_surface_testsupport");
    }

    /**
     * Makes a GL context on the canvas (through JAWT), clears it to the colour and answers the
     * RGBA bytes read back from its middle followed by the context's samples.
     *
     * @throws IllegalStateException when no context could be made
     */
    public static native int[] clearCanvas(Canvas canvas, float red, float green, float blue);

    /**
     * Gives a window surface the X window id; answers the error texts of its failure, one per
     * line, or the empty string when it made a context.
     */
    public static native String initOnWindowId(long window);
}
