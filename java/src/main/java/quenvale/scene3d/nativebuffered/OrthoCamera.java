package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** An orthographic camera. */
public class OrthoCamera extends Camera implements DispatchIndices.OrthoCameraMethods {
    public OrthoCamera(CommandBuffer out) {
        super(out, OrthoCamera.class);
    }

    protected OrthoCamera(CommandBuffer out, Class<? extends OrthoCamera> javaClass) {
        super(out, javaClass);
    }
}
