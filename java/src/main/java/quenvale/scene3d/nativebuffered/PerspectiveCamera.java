package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A perspective camera. */
public class PerspectiveCamera extends Camera implements DispatchIndices.PerspectiveCameraMethods {
    public PerspectiveCamera(CommandBuffer out) {
        super(out, PerspectiveCamera.class);
    }

    protected PerspectiveCamera(CommandBuffer out, Class<? extends PerspectiveCamera> javaClass) {
        super(out, javaClass);
    }
}
