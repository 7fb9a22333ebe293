package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** An off-screen surface drawn tile by tile through a share surface. */
public abstract class VirtualRenderSurface extends ARenderSurface implements DispatchIndices.VirtualRenderSurfaceMethods {
    protected VirtualRenderSurface(CommandBuffer out, Class<? extends VirtualRenderSurface> javaClass) {
        super(out, javaClass);
    }
}
