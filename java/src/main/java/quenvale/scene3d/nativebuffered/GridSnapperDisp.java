package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * The snapping grid of a view along a principal axis: lines and points at the spacing, doubled
 * until the grid's cells are at least ten pixels wide. Drawn only with both flags set.
 */
public class GridSnapperDisp extends IRenderable implements DispatchIndices.GridSnapperDispMethods {
    public GridSnapperDisp(CommandBuffer out) {
        super(out, GridSnapperDisp.class);
    }

    public void setColors(CommandBuffer out, float[] lines, float[] points) {
        DispatchIndices.GridSnapperDispMethods.setColors(out, this, lines, points);
    }

    public void setFlags(CommandBuffer out, boolean lines, boolean points) {
        DispatchIndices.GridSnapperDispMethods.setFlags(out, this, lines, points);
    }

    public void setSpacing(CommandBuffer out, double spacing) {
        DispatchIndices.GridSnapperDispMethods.setSpacing(out, this, spacing);
    }

    /** Asks for the spacing; {@link #readSpacing} reads the reply. */
    public void getSpacing(CommandBuffer out) {
        DispatchIndices.GridSnapperDispMethods.getSpacing(out, this);
    }

    public static double readSpacing(ByteBuffer reply) {
        return DispatchIndices.GridSnapperDispMethods.readGetSpacing(reply);
    }
}
