package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** The surface of a {@link RenderComponent}'s window. */
public class RenderWindow extends ConcreteRenderSurface implements DispatchIndices.RenderWindowMethods {
    public RenderWindow(CommandBuffer out) {
        super(out, RenderWindow.class);
    }

    protected RenderWindow(CommandBuffer out, Class<? extends RenderWindow> javaClass) {
        super(out, javaClass);
    }
}
