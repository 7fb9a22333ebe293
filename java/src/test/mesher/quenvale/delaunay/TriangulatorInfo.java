package quenvale.delaunay;

import javax.vecmath.Point2d;

/** A triangulation: its nodes (the input points first, in input order) and triangles. */
public class TriangulatorInfo {
    public Point2d[] points;
    /** Three 0-based node indices per triangle. */
    public int[] triangles;

    public TriangulatorInfo(Point2d[] points, int[] triangles) {
        this.points = points;
        this.triangles = triangles;
    }
}
