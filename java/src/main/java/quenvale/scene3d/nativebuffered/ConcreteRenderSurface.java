package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A surface with a GL context of its own. */
public abstract class ConcreteRenderSurface extends ARenderSurface implements DispatchIndices.ConcreteRenderSurfaceMethods {
    protected ConcreteRenderSurface(CommandBuffer out, Class<? extends ConcreteRenderSurface> javaClass) {
        super(out, javaClass);
    }
}
