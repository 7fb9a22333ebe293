package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Clears colour, depth and stencil of its area. */
public class ClearableBackground extends ARenderComponent implements DispatchIndices.ClearableBackgroundMethods {
    public ClearableBackground(CommandBuffer out) {
        super(out, ClearableBackground.class);
    }

    protected ClearableBackground(CommandBuffer out, Class<? extends ClearableBackground> javaClass) {
        super(out, javaClass);
    }
}
