package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Components over each other, by fractions of the panel. */
public class OverlayLayout extends ILayoutManager implements DispatchIndices.OverlayLayoutMethods {
    public OverlayLayout(CommandBuffer out) {
        super(out, OverlayLayout.class);
    }

    protected OverlayLayout(CommandBuffer out, Class<? extends OverlayLayout> javaClass) {
        super(out, javaClass);
    }
}
