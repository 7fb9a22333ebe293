package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * A camera: eye, centre and up vectors, clip range, zoom and pan, an optional model transform, a
 * camera it follows, and conversions between its spaces (0 window, 1 normalized device, 2 eye, 3
 * world, 4 model). Matrices are sixteen doubles row by row, acting on column vectors.
 */
public abstract class Camera extends NativeBox implements DispatchIndices.CameraMethods {
    protected Camera(CommandBuffer out, Class<? extends Camera> javaClass) {
        super(out, javaClass);
    }

    public void setFrame(CommandBuffer out, double[] eye, double[] centre, double[] up) {
        DispatchIndices.CameraMethods.setFrame(out, this, eye, centre, up);
    }

    /** Asks for eye, centre and up; {@link #readVector} reads each of them in turn. */
    public void getFrame(CommandBuffer out) {
        DispatchIndices.CameraMethods.getFrame(out, this);
    }

    /** Looks along -z with +y up and fits the box (minimum x, y, z, maximum x, y, z). */
    public void fitToBox(CommandBuffer out, double[] box) {
        DispatchIndices.CameraMethods.fitToBox(out, this, box);
    }

    /** Sets near and far to enclose the box, with a margin in parts of its depth. */
    public void fitClipRangeToBox(CommandBuffer out, double[] box, double margin) {
        DispatchIndices.CameraMethods.fitClipRangeToBox(out, this, box, margin);
    }

    public void setClipRange(CommandBuffer out, double near, double far) {
        DispatchIndices.CameraMethods.setClipRange(out, this, near, far);
    }

    /** Asks for near and far; read them with two {@code getDouble} calls. */
    public void getClipRange(CommandBuffer out) {
        DispatchIndices.CameraMethods.getClipRange(out, this);
    }

    /** Follows the camera's view from now on; null follows none. */
    public void setLinkedCamera(CommandBuffer out, Camera leader) {
        DispatchIndices.CameraMethods.setLinkedCamera(out, this, leader);
    }

    /** Asks for the matrix from one space to another; {@link #readMatrix} reads it. */
    public void getTransformMatrix(CommandBuffer out, int from, int to) {
        DispatchIndices.CameraMethods.getTransformMatrix(out, this, from, to);
    }

    /** Sets the model transform and its inverse; null for both removes it. */
    public void setMatrixOverride(CommandBuffer out, double[] matrix, double[] inverse) {
        DispatchIndices.CameraMethods.setMatrixOverride(out, this, matrix, inverse);
    }

    /** Asks for the model transform; {@link #readOptionalMatrix} reads it. */
    public void getMatrixOverride(CommandBuffer out) {
        DispatchIndices.CameraMethods.getMatrixOverride(out, this);
    }

    public static double[] readVector(ByteBuffer reply) {
        return CommandBuffer.readDoubles(reply, 3);
    }

    public static double[] readMatrix(ByteBuffer reply) {
        return CommandBuffer.readDoubles(reply, 16);
    }

    /** A flag, then the matrix when it is set: the matrix, or null. */
    public static double[] readOptionalMatrix(ByteBuffer reply) {
        return DispatchIndices.CameraMethods.readGetMatrixOverride(reply);
    }
}
