package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/** Something a scene draws and bounds, with a visible flag. */
public abstract class Object3D extends IObject implements DispatchIndices.Object3DMethods {
    protected Object3D(CommandBuffer out, Class<? extends Object3D> javaClass) {
        super(out, javaClass);
    }

    /** Grows the calculator's box by this object's bounds. */
    public void expandBounds(CommandBuffer out, BoundsCalculator calculator) {
        DispatchIndices.Object3DMethods.expandBounds(out, this, calculator);
    }

    public void setVisible(CommandBuffer out, boolean visible) {
        DispatchIndices.Object3DMethods.setVisible(out, this, visible);
    }

    /** Asks for the visible flag; {@link #readIsVisible} reads the reply. */
    public void isVisible(CommandBuffer out) {
        DispatchIndices.Object3DMethods.isVisible(out, this);
    }

    public static boolean readIsVisible(ByteBuffer reply) {
        return DispatchIndices.Object3DMethods.readIsVisible(reply);
    }
}
