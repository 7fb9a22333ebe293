package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * The two axis lines through the origin of a view along a principal axis, placed by a 4 x 4
 * matrix (16 doubles, row by row); a new marker is at the identity in white.
 */
public class OriginDisp extends IRenderable implements DispatchIndices.OriginDispMethods {
    public OriginDisp(CommandBuffer out) {
        super(out, OriginDisp.class);
    }

    public void setMatrix(CommandBuffer out, double[] matrix) {
        DispatchIndices.OriginDispMethods.setMatrix(out, this, matrix);
    }

    /** Asks for the matrix; {@link #readMatrix} reads the reply. */
    public void getMatrix(CommandBuffer out) {
        DispatchIndices.OriginDispMethods.getMatrix(out, this);
    }

    public static double[] readMatrix(ByteBuffer reply) {
        return DispatchIndices.OriginDispMethods.readGetMatrix(reply);
    }

    public void setColor(CommandBuffer out, float[] colour) {
        DispatchIndices.OriginDispMethods.setColor(out, this, colour);
    }

    /** Asks for the colour; {@link #readColor} reads the reply. */
    public void getColor(CommandBuffer out) {
        DispatchIndices.OriginDispMethods.getColor(out, this);
    }

    public static float[] readColor(ByteBuffer reply) {
        return DispatchIndices.OriginDispMethods.readGetColor(reply);
    }
}
