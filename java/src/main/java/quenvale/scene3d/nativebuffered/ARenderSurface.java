package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A drawing target: a window or an off-screen surface, with a root panel. */
public abstract class ARenderSurface extends NativeBox implements DispatchIndices.ARenderSurfaceMethods {
    protected ARenderSurface(CommandBuffer out, Class<? extends ARenderSurface> javaClass) {
        super(out, javaClass);
    }
}
