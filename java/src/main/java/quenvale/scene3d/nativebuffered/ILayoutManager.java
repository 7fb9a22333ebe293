package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Places the components of a panel. */
public abstract class ILayoutManager extends NativeBox implements DispatchIndices.ILayoutManagerMethods {
    protected ILayoutManager(CommandBuffer out, Class<? extends ILayoutManager> javaClass) {
        super(out, javaClass);
    }
}
