package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Components side by side along one axis, by weight. */
public class BoxLayout extends ILayoutManager implements DispatchIndices.BoxLayoutMethods {
    public BoxLayout(CommandBuffer out) {
        super(out, BoxLayout.class);
    }

    protected BoxLayout(CommandBuffer out, Class<? extends BoxLayout> javaClass) {
        super(out, javaClass);
    }
}
