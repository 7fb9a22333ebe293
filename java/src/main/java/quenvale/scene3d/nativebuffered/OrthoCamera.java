package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** An orthographic camera, showing a view height in world units. */
public class OrthoCamera extends Camera implements DispatchIndices.OrthoCameraMethods {
    public OrthoCamera(CommandBuffer out) {
        super(out, OrthoCamera.class);
    }

    protected OrthoCamera(CommandBuffer out, Class<? extends OrthoCamera> javaClass) {
        super(out, javaClass);
    }

    /** The height of the view in world units. */
    public void setHeight(CommandBuffer out, double height) {
        DispatchIndices.OrthoCameraMethods.setHeight(out, this, height);
    }
}
