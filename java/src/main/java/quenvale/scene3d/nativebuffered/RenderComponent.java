package quenvale.scene3d.nativebuffered;

import java.awt.Canvas;

/**
 * The AWT component that shows a {@link RenderWindow}: {@link #initResources} makes the window's
 * GL context on the component's native window, {@link #freeResources} destroys it.
 */
public class RenderComponent extends Canvas {
    static {
        // The natives reach the component's window through the VM's AWT native interface.
        System.loadLibrary("jawt");
    }

    /**
     * Makes the window's GL context on this component, which must be displayable; answers whether
     * it was made. The two arrays hold at least 4 elements (red, green, blue, alpha).
     */
    public native boolean initResources(int windowKey, int shareSurfaceKey, int pixelType,
            int samples, int bufferCount, int[] colourBits, int accumBits, int[] accumColourBits,
            int depthBits, int stencilBits);

    public native void freeResources(int windowKey);

    /** Locks this component's drawing surface until {@link #unlock}; one lock at a time. */
    public native void lock();

    public native void unlock();
}
