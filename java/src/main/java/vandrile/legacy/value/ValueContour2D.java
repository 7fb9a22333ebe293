package vandrile.legacy.value;

import java.nio.ByteBuffer;

/**
 * A contour layer of a {@link ValueContour3D}. Objects of this class come from {@link
 * ValueContour3D#getContours()} and refer to layers that the stack owns: they have no delete, and
 * once the stack is deleted or created again their natives raise {@link IllegalStateException}.
 */
public class ValueContour2D {
    public long d_peerObj;

    public ValueContour2D() {}

    /**
     * The triangles of the layer's triangulation: a new direct buffer in little-endian order with
     * three 32-bit node indices per triangle (nodes as in {@link #getPointVals()}, which may be
     * followed by nodes the mesher added). Empty when the layer cannot be triangulated.
     */
    public native ByteBuffer getNativeTris();

    /** x, y and value of each node of the layer's triangulation that is a contour point. */
    public native double[] getPointVals();
}
