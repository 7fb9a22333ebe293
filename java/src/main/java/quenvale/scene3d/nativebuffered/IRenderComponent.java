package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Something a panel lays out and draws. */
public abstract class IRenderComponent extends NativeBox implements DispatchIndices.IRenderComponentMethods {
    protected IRenderComponent(CommandBuffer out, Class<? extends IRenderComponent> javaClass) {
        super(out, javaClass);
    }
}
