package quenvale.delaunay;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.vecmath.Point2d;
import org.locationtech.jts.geom.Coordinate;
import org.locationtech.jts.geom.Geometry;
import org.locationtech.jts.geom.GeometryFactory;
import org.locationtech.jts.geom.LineString;
import org.locationtech.jts.geom.Polygon;
import org.locationtech.jts.triangulate.ConformingDelaunayTriangulationBuilder;

/**
 * The mesher the native contour layers drive in the tests: a conforming Delaunay triangulation of
 * every point and constraint edge added so far. Points and edges accumulate over calls; each
 * triangulation starts from all of them, so the same input gives the same output. The output lists
 * the input points first, in input order, then the points the triangulation added to make the
 * constraint edges conform.
 */
public class Mesh {
    private final List<Coordinate> points = new ArrayList<>();
    private final List<int[]> edges = new ArrayList<>();
    private TriangulatorInfo output = new TriangulatorInfo(new Point2d[0], new int[0]);

    public Mesh() {}

    public void addPoints(double[] xy) {
        for (int i = 0; i + 1 < xy.length; i += 2) points.add(new Coordinate(xy[i], xy[i + 1]));
    }

    public void addEdges(int[] nodes) {
        for (int i = 0; i + 1 < nodes.length; i += 2) edges.add(new int[] {nodes[i], nodes[i + 1]});
    }

    public boolean triangulateConvexHull(int flags) {
        List<Point2d> nodes = new ArrayList<>();
        Map<Coordinate, Integer> index = new HashMap<>();
        for (Coordinate c : points) {
            index.putIfAbsent(c, nodes.size());
            nodes.add(new Point2d(c.x, c.y));
        }
        List<Integer> triangles = new ArrayList<>();
        try {
            GeometryFactory factory = new GeometryFactory();
            List<LineString> lines = new ArrayList<>();
            for (int[] e : edges) {
                Coordinate a = points.get(e[0]);
                Coordinate b = points.get(e[1]);
                if (!a.equals2D(b)) lines.add(factory.createLineString(new Coordinate[] {a, b}));
            }
            ConformingDelaunayTriangulationBuilder builder =
                    new ConformingDelaunayTriangulationBuilder();
            builder.setSites(factory.createMultiPointFromCoords(points.toArray(new Coordinate[0])));
            if (!lines.isEmpty())
                builder.setConstraints(
                        factory.createMultiLineString(lines.toArray(new LineString[0])));
            Geometry all = builder.getTriangles(factory);
            for (int t = 0; t < all.getNumGeometries(); ++t) {
                Coordinate[] ring = ((Polygon) all.getGeometryN(t)).getExteriorRing().getCoordinates();
                for (int k = 0; k < 3; ++k) {
                    Integer n = index.get(ring[k]);
                    if (n == null) {
                        n = nodes.size();
                        index.put(new Coordinate(ring[k].x, ring[k].y), n);
                        nodes.add(new Point2d(ring[k].x, ring[k].y));
                    }
                    triangles.add(n);
                }
            }
        } catch (RuntimeException e) {
            // Too few points or all on a line: nodes without triangles.
            triangles.clear();
        }
        int[] list = new int[triangles.size()];
        for (int i = 0; i < list.length; ++i) list[i] = triangles.get(i);
        output = new TriangulatorInfo(nodes.toArray(new Point2d[0]), list);
        return list.length > 0;
    }

    public TriangulatorInfo getOutput() {
        return output;
    }

    public int findOutputTriangle(double x, double y) {
        int[] t = output.triangles;
        Point2d[] p = output.points;
        for (int i = 0; i + 2 < t.length; i += 3) {
            double d1 = side(p[t[i]], p[t[i + 1]], x, y);
            double d2 = side(p[t[i + 1]], p[t[i + 2]], x, y);
            double d3 = side(p[t[i + 2]], p[t[i]], x, y);
            boolean negative = d1 < 0 || d2 < 0 || d3 < 0;
            boolean positive = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(negative && positive)) return i / 3;
        }
        return -1;
    }

    private static double side(Point2d a, Point2d b, double x, double y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
}
