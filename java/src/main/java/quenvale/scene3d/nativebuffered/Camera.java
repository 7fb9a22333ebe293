package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A camera; its methods come with the camera bindings. */
public abstract class Camera extends NativeBox implements DispatchIndices.CameraMethods {
    protected Camera(CommandBuffer out, Class<? extends Camera> javaClass) {
        super(out, javaClass);
    }
}
