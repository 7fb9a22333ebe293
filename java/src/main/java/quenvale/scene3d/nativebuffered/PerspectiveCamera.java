package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A perspective camera, with a field of view that spans the view's height. */
public class PerspectiveCamera extends Camera implements DispatchIndices.PerspectiveCameraMethods {
    public PerspectiveCamera(CommandBuffer out) {
        super(out, PerspectiveCamera.class);
    }

    protected PerspectiveCamera(CommandBuffer out, Class<? extends PerspectiveCamera> javaClass) {
        super(out, javaClass);
    }

    /** The angle in radians. */
    public void setFieldOfView(CommandBuffer out, double angle) {
        DispatchIndices.PerspectiveCameraMethods.setFieldOfView(out, this, angle);
    }
}
