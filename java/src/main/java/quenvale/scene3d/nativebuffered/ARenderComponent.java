package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** The base of the drawing components. */
public abstract class ARenderComponent extends IRenderComponent implements DispatchIndices.ARenderComponentMethods {
    protected ARenderComponent(CommandBuffer out, Class<? extends ARenderComponent> javaClass) {
        super(out, javaClass);
    }
}
