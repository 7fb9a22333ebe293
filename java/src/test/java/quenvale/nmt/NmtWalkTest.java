package quenvale.nmt;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.NoSuchElementException;
import java.util.Set;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.NativeFixture;

/**
 * Walks models through the natives of quenvale.nmt: a fresh model, a closed box built through the
 * model's wrappers, and the natives of entities that were killed and of a deleted model.
 */
class NmtWalkTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture("vandrile_nmt_testsupport");

    private static final double SIZE = 2.0;

    private NmtModel newModel() {
        NmtModel model = natives.peer(new NmtModel());
        model.jniInit();
        return model;
    }

    /** The items of an iterator from its current position, each object tracked. */
    private <T> List<T> items(Supplier<Boolean> valid, Supplier<T> current, Runnable next) {
        List<T> out = new ArrayList<>();
        while (valid.get()) {
            out.add(natives.peer(current.get()));
            next.run();
        }
        return out;
    }

    private List<Region> regions(NmtModel model) {
        RegionIterator it = natives.peer(new RegionIterator());
        it.jniInit(model);
        return items(it::isValid, it::getCurrent, it::next);
    }

    private List<Shell> shells(Region region) {
        ShellIterator it = natives.peer(new ShellIterator());
        it.jniInit(region);
        return items(it::hasNext, it::getCurrent, it::next);
    }

    private List<Face> faces(FaceIterator it) {
        natives.peer(it);
        return items(it::isValid, it::getCurrent, it::next);
    }

    private List<Edge> edges(EdgeIterator it) {
        natives.peer(it);
        return items(it::isValid, it::getCurrent, it::next);
    }

    private List<Vertex> vertices(VertexIterator it) {
        natives.peer(it);
        return items(it::isValid, it::getCurrent, it::next);
    }

    private static Set<Integer> ids(List<?> entities) {
        Set<Integer> out = new HashSet<>();
        for (Object e : entities) {
            if (e instanceof Region r) out.add(r.id());
            if (e instanceof Face f) out.add(f.id());
            if (e instanceof Edge d) out.add(d.id());
            if (e instanceof Vertex v) out.add(v.id());
        }
        return out;
    }

    private static double[] xyz(Vertex v) {
        return new double[] {v.getX(), v.getY(), v.getZ()};
    }

    @Test
    void aFreshModelHasTheOuterRegionAloneAndNothingElse() {
        NmtModel model = newModel();
        List<Region> regions = regions(model);
        assertEquals(1, regions.size());
        Region outer = natives.peer(model.getOuterRegion());
        assertEquals(outer.id(), regions.get(0).id());
        assertEquals(List.of(), shells(outer));
        FaceIterator faces = new FaceIterator();
        faces.jniInit(model);
        assertEquals(List.of(), faces(faces));
        assertThrows(NoSuchElementException.class, faces::getCurrent);
        EdgeIterator edges = new EdgeIterator();
        edges.jniInit(model);
        assertEquals(List.of(), edges(edges));
        VertexIterator vertices = new VertexIterator();
        vertices.jniInit(model);
        assertEquals(List.of(), vertices(vertices));
        assertArrayEquals(new int[0], outer.getIds());

        // A face whose boundary has no curves: its box is the empty box.
        int bare = ModelTestSupport.buildBareTriangle(model);
        FaceIterator after = new FaceIterator();
        after.jniInit(model);
        List<Face> all = faces(after);
        assertEquals(1, all.size());
        assertEquals(bare, all.get(0).id());
        double[] box = new double[6];
        all.get(0).getBounds(box);
        double max = Double.MAX_VALUE;
        assertArrayEquals(new double[] {max, max, max, -max, -max, -max}, box);
        assertEquals(1, all.get(0).getType());
        Object[] mesh = all.get(0).getMesh();
        assertEquals(2, mesh.length);
        assertNull(mesh[0]);
        assertNull(mesh[1]);
        assertThrows(IllegalArgumentException.class, () -> all.get(0).getBounds(new double[5]));
    }

    @Test
    void theBoxIsWalkedThroughEveryIterator() {
        NmtModel model = newModel();
        ModelTestSupport.buildBox(model, SIZE);

        List<Region> regions = regions(model);
        assertEquals(2, regions.size());
        Region outer = natives.peer(model.getOuterRegion());
        assertEquals(outer.id(), regions.get(0).id());

        FaceIterator faceIt = new FaceIterator();
        faceIt.jniInit(model);
        List<Face> faces = faces(faceIt);
        assertEquals(6, faces.size());
        faceIt.reset();
        assertEquals(ids(faces), ids(faces(faceIt)));
        for (Face face : faces) {
            assertEquals(0, face.getType());
            Set<Integer> sides = Set.of(natives.peer(face.getFrontRgn()).id(),
                    natives.peer(face.getBackRgn()).id());
            assertEquals(ids(regions), sides, "a box face lies between outside and inside");
            double[] box = new double[6];
            face.getBounds(box);
            int flat = 0;
            for (int axis = 0; axis < 3; ++axis) {
                double extent = box[axis + 3] - box[axis];
                assertTrue(extent == 0 || extent == SIZE, Arrays.toString(box));
                if (extent == 0) flat++;
            }
            assertEquals(1, flat);
            checkMeshCovers(face.getMesh(), box);

            LoopIterator loops = natives.peer(new LoopIterator());
            loops.jniInit(face);
            List<Loop> faceLoops = items(loops::hasNext, loops::getCurrent, loops::next);
            assertEquals(1, faceLoops.size());
            EdgeIterator along = new EdgeIterator();
            along.jniInit(faceLoops.get(0));
            assertEquals(4, ids(edges(along)).size());
            VertexIterator corners = new VertexIterator();
            corners.jniInit(faceLoops.get(0));
            assertEquals(4, ids(vertices(corners)).size());
        }

        EdgeIterator edgeIt = new EdgeIterator();
        edgeIt.jniInit(model);
        List<Edge> edges = edges(edgeIt);
        assertEquals(12, edges.size());
        for (Edge edge : edges) {
            double[] tail = xyz(natives.peer(edge.tail()));
            double[] head = xyz(natives.peer(edge.head()));
            double[] loc = new double[3];
            edge.getVertexLoc(1, loc);
            assertArrayEquals(head, loc);
            edge.getVertexLoc(0, loc);
            assertArrayEquals(tail, loc);
            assertEquals(0, edge.getType());
            double[] tailThenHead = {tail[0], tail[1], tail[2], head[0], head[1], head[2]};
            assertArrayEquals(tailThenHead, edge.getCoords());
            FaceIterator about = new FaceIterator();
            about.jniInit(edge);
            assertEquals(2, ids(faces(about)).size(), "a box edge lies on two faces");
        }

        VertexIterator vertexIt = natives.peer(new VertexIterator());
        vertexIt.jniInit(model);
        Set<List<Double>> corners = new HashSet<>();
        double[] loc = new double[3];
        while (vertexIt.isValid()) {
            Vertex v = natives.peer(vertexIt.getCurrent());
            vertexIt.getCurrentLoc(loc);
            assertArrayEquals(xyz(v), loc);
            corners.add(List.of(loc[0], loc[1], loc[2]));
            DiskIterator disks = natives.peer(new DiskIterator());
            disks.jniInit(v);
            List<Disk> vertexDisks = items(disks::hasNext, disks::getCurrent, disks::next);
            assertFalse(vertexDisks.isEmpty());
            Set<Integer> around = new HashSet<>();
            Set<Integer> facesAround = new HashSet<>();
            for (Disk disk : vertexDisks) {
                EdgeIterator edgesAround = new EdgeIterator();
                edgesAround.jniInit(disk);
                around.addAll(ids(edges(edgesAround)));
                FaceIterator faceAround = new FaceIterator();
                faceAround.jniInit(disk);
                facesAround.addAll(ids(faces(faceAround)));
            }
            assertEquals(3, around.size(), "a box corner has three edges");
            assertEquals(3, facesAround.size(), "and three faces");
            vertexIt.next();
        }
        assertEquals(8, corners.size());
        assertThrows(NoSuchElementException.class, vertexIt::getCurrent);

        for (Region region : regions) {
            for (Shell shell : shells(region)) {
                FaceIterator ofShell = new FaceIterator();
                ofShell.jniInit(shell);
                assertEquals(6, ids(faces(ofShell)).size());
                VertexIterator shellVertices = new VertexIterator();
                shellVertices.jniInit(shell);
                assertEquals(8, ids(vertices(shellVertices)).size());
            }
        }

        Vertex first = natives.peer(edges.get(0).head());
        first.setIds(new int[] {7, 3, 7});
        assertArrayEquals(new int[] {7, 3, 7}, first.getIds());
        first.setIds(new int[0]);
        assertArrayEquals(new int[0], first.getIds());
    }

    /**
     * A straight edge and a polyline edge list their points in one order, that of the curve's
     * parameter: tail first, head last; the face's mesh follows the polyline's bend.
     */
    @Test
    void pointsFindTheirRegionsAndEachRegionAPointInside() {
        NmtModel model = newModel();
        ModelTestSupport.buildBox(model, SIZE);
        Region outer = natives.peer(model.getOuterRegion());

        Region inner = natives.peer(model.findRegion(0.5 * SIZE, 0.4 * SIZE, 0.3 * SIZE));
        assertNotNull(inner);
        assertTrue(inner.id() != outer.id(), "a point inside the box is in the outer region");
        assertEquals(inner.id(), model.findRegionId(0.5 * SIZE, 0.4 * SIZE, 0.3 * SIZE));
        // Outside the box: the outer region, the only one found there.
        assertEquals(outer.id(), model.findRegionId(3 * SIZE, -SIZE, 0.5 * SIZE));
        // On a face: both regions are found, and the one that is not outer is answered.
        assertEquals(inner.id(), model.findRegionId(0.5 * SIZE, 0.5 * SIZE, 0.0));

        for (Region r : List.of(inner, outer)) {
            double[] p = model.findPointInRegion(r);
            assertNotNull(p);
            assertEquals(3, p.length);
            assertEquals(r.id(), model.findRegionId(p[0], p[1], p[2]), Arrays.toString(p));
        }

        NmtModel other = newModel();
        Region foreign = natives.peer(other.getOuterRegion());
        assertThrows(IllegalArgumentException.class, () -> model.findPointInRegion(foreign));
        assertThrows(NullPointerException.class, () -> model.findPointInRegion(null));

        // A model object whose model is gone holds no region.
        model.jniDelete();
        assertNull(model.findRegion(0.5 * SIZE, 0.4 * SIZE, 0.3 * SIZE));
        assertEquals(-1, model.findRegionId(0.5 * SIZE, 0.4 * SIZE, 0.3 * SIZE));
    }

    @Test
    void coordinatesRunFromTailToHeadForEveryCurveKind() {
        NmtModel model = newModel();
        double bend = 0.5;
        ModelTestSupport.buildBentSquare(model, SIZE, bend);
        EdgeIterator edgeIt = new EdgeIterator();
        edgeIt.jniInit(model);
        List<Edge> edges = edges(edgeIt);
        assertEquals(4, edges.size());
        int polylines = 0;
        for (Edge edge : edges) {
            double[] tail = xyz(natives.peer(edge.tail()));
            double[] head = xyz(natives.peer(edge.head()));
            double[] coords = edge.getCoords();
            int n = coords.length / 3;
            assertArrayEquals(tail, Arrays.copyOfRange(coords, 0, 3));
            assertArrayEquals(head, Arrays.copyOfRange(coords, 3 * n - 3, 3 * n));
            if (edge.getType() == 1) {
                polylines++;
                assertEquals(3, n);
                assertArrayEquals(new double[] {SIZE / 2, -bend, 0},
                        Arrays.copyOfRange(coords, 3, 6));
            } else {
                assertEquals(2, n);
            }
        }
        assertEquals(1, polylines);
        FaceIterator faceIt = new FaceIterator();
        faceIt.jniInit(model);
        List<Face> faces = faces(faceIt);
        assertEquals(1, faces.size());
        double[] box = new double[6];
        faces.get(0).getBounds(box);
        assertArrayEquals(new double[] {0, -bend, 0, SIZE, SIZE, 0}, box);
        checkMeshCovers(faces.get(0).getMesh(), box, SIZE * SIZE + SIZE * bend / 2);
    }

    /** A face on a triangulated surface gives the surface's triangles over the face. */
    @Test
    void theMeshOfATriangulatedFaceIsTrimmedToTheFace() {
        NmtModel model = newModel();
        ModelTestSupport.buildMeshSquare(model, (int) SIZE);
        FaceIterator faceIt = new FaceIterator();
        faceIt.jniInit(model);
        Face face = faces(faceIt).get(0);
        assertEquals(1, face.getType());
        // The mesh is folded along x = 1/2 (z = |x - 1/2| / 2): two slopes over the square.
        checkMeshCovers(face.getMesh(), new double[] {0, 0, 0, SIZE, SIZE, 0.75},
                SIZE * SIZE * Math.sqrt(1.25));
    }

    /** The triangles lie in the face's box, index real points and cover the face's area. */
    private static void checkMeshCovers(Object[] mesh, double[] box) {
        checkMeshCovers(mesh, box, SIZE * SIZE);
    }

    private static void checkMeshCovers(Object[] mesh, double[] box, double expectedArea) {
        double[] xyz = (double[]) mesh[0];
        int[] triangles = (int[]) mesh[1];
        assertNotNull(xyz);
        assertNotNull(triangles);
        assertEquals(0, triangles.length % 3);
        for (int i = 0; i < xyz.length; ++i) {
            assertTrue(xyz[i] >= box[i % 3] - 1e-12 && xyz[i] <= box[i % 3 + 3] + 1e-12, "outside");
        }
        double area = 0;
        for (int t = 0; t < triangles.length; t += 3) {
            double[][] p = new double[3][];
            for (int k = 0; k < 3; ++k) {
                int v = triangles[t + k];
                assertTrue(v >= 0 && 3 * v + 2 < xyz.length);
                p[k] = new double[] {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]};
            }
            double[] a = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            double[] b = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            double cx = a[1] * b[2] - a[2] * b[1];
            double cy = a[2] * b[0] - a[0] * b[2];
            double cz = a[0] * b[1] - a[1] * b[0];
            area += Math.sqrt(cx * cx + cy * cy + cz * cz) / 2;
        }
        assertEquals(expectedArea, area, 1e-9);
    }

    @Test
    void nativesOfKilledEntitiesAndOfADeletedModelRaiseAndTouchNothing() {
        NmtModel model = newModel();
        ModelTestSupport.buildBox(model, SIZE);
        EdgeIterator edgeIt = natives.peer(new EdgeIterator());
        edgeIt.jniInit(model);
        List<Edge> edges = new ArrayList<>();
        while (edgeIt.isValid()) {
            edges.add(natives.peer(edgeIt.getCurrent()));
            edgeIt.next();
        }
        Edge gone = edges.get(0);
        FaceIterator about = new FaceIterator();
        about.jniInit(gone);
        List<Face> sides = faces(about);
        assertEquals(2, sides.size());
        Face kept = sides.get(0);
        Face merged = sides.get(1);
        Vertex head = natives.peer(gone.head());
        FaceIterator faceIt = new FaceIterator();
        faceIt.jniInit(model);
        Face untouched = null;
        for (Face f : faces(faceIt)) {
            if (f.id() != kept.id() && f.id() != merged.id()) untouched = f;
        }
        VertexIterator vertexIt = natives.peer(new VertexIterator());
        vertexIt.jniInit(model);

        assertEquals(0, ModelTestSupport.killEdge(model, gone.id(), kept.id()));

        Edge killed = gone;
        assertThrows(IllegalStateException.class, killed::id);
        assertThrows(IllegalStateException.class, killed::getCoords);
        assertThrows(IllegalStateException.class, () -> killed.getVertexLoc(0, new double[3]));
        assertThrows(IllegalStateException.class, merged::getMesh);
        assertThrows(IllegalStateException.class, () -> new FaceIterator().jniInit(killed));
        // Iterators made before the edit are done with.
        assertThrows(IllegalStateException.class, edgeIt::getCurrent);
        assertThrows(IllegalStateException.class, vertexIt::next);
        // What survived still answers, and a new walk sees the edit.
        assertTrue(kept.id() > 0);
        double[] box = new double[6];
        untouched.getBounds(box);
        checkMeshCovers(untouched.getMesh(), box);
        assertEquals(xyz(head)[0], head.getX());
        EdgeIterator fresh = new EdgeIterator();
        fresh.jniInit(model);
        assertEquals(11, edges(fresh).size());

        Region outer = natives.peer(model.getOuterRegion());
        Edge survivor = edges.get(0) == killed ? edges.get(1) : edges.get(0);
        model.jniDelete();
        assertEquals(0L, model.d_peerObj);
        model.jniDelete();
        assertThrows(IllegalStateException.class, model::getOuterRegion);
        assertThrows(IllegalStateException.class, () -> new RegionIterator().jniInit(model));
        assertThrows(IllegalStateException.class, head::getX);
        assertThrows(IllegalStateException.class, outer::getIds);
        assertThrows(IllegalStateException.class, survivor::getCoords);
        assertThrows(IllegalStateException.class, kept::getMesh);
        Face alsoGone = untouched;
        assertThrows(IllegalStateException.class, () -> alsoGone.getBounds(new double[6]));
        assertThrows(IllegalStateException.class, fresh::reset);
        // Their own handles are still freed (after the test, by the fixture).
    }
}
