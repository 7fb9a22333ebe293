package quenvale.geometry;

/** Intersections of pick rays with 3-D shapes. */
public final class Inter3D {
    private Inter3D() {}

    /**
     * Whether the ray o + t d (t >= 0) meets the capsule around the axis through c with unit
     * direction a, end spheres at c +- (length / 2) a of the given radius; out[0] and out[1]
     * receive the parameters where the line enters and leaves it.
     */
    public static native boolean rayCapsuleIsect(double ox, double oy, double oz, double dx,
            double dy, double dz, double cx, double cy, double cz, double ax, double ay,
            double az, double length, double radius, double[] out, double epsilon);
}
