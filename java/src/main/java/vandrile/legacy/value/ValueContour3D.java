package vandrile.legacy.value;

/**
 * Contour layers stacked by depth, interpolated in z between them. An object made with {@link
 * #create()} owns its value and frees it with {@link #delete()}; objects that getters return refer
 * to values a set holds, and their delete does nothing.
 */
public class ValueContour3D {
    public long d_peerObj;

    public ValueContour3D() {}

    public native void create();

    public native void delete();

    public native ValueContour3D cloneValue();

    public native double getOffset();

    public native void setOffset(double offset);

    public native double getMultiplier();

    /** The value with no coordinates; 0.0 where it is undefined. */
    public native double getValue();

    public native double getValue(double x);

    public native double getValue(double x, double y);

    public native double getValue(double x, double y, double z);

    /** The layers in depth order; the stack keeps owning them. */
    public native ValueContour2D[] getContours();

    /** The depth of layer i. */
    public native double getLayer(int i);

    public native String getName();

    public native void setName(String name);

    /**
     * Adds the contours of a tagged contour file to the stack. Answers 0 when the file was read to
     * its end, 1 for an unknown tag, 2 for a malformed file (a line longer than 120 characters, a
     * number or count that does not parse, a block cut short), 3 for a point read twice, 4 when the
     * file cannot be opened. Contours read before a failure stay in the stack.
     */
    public native int readFile(String path);
}
