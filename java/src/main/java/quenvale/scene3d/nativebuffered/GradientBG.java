package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A background ramp between two colours. */
public class GradientBG extends ARenderComponent implements DispatchIndices.GradientBGMethods {
    public GradientBG(CommandBuffer out) {
        super(out, GradientBG.class);
    }

    protected GradientBG(CommandBuffer out, Class<? extends GradientBG> javaClass) {
        super(out, javaClass);
    }
}
