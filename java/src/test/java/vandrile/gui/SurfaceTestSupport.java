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

    /** Narrows the calling thread to the first processor it may run on. */
    public static native void narrowThreadAffinity();

    /** Gives the calling thread back the processors narrowThreadAffinity took. */
    public static native void restoreThreadAffinity();

    /** How many processors the calling thread may run on. */
    public static native int threadAffinityCount();
}
