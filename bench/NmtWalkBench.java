// The Java side of bench/nmt_walk.cpp: Face.getMesh of one planar face of 10^5 triangles into
// Java, and 10^6 steps of an EdgeIterator over the 10^3 edges of a wire ring, on the models the
// C++ side walks (built by the topology tests' support library). A plain Java program; after a
// release build (the support library is built with the tests):
//
//   java -Djava.library.path=build/release/lib \
//        -cp build/release/java/vandrile_java.jar:build/release/java/vandrile_java_tests.jar \
//        bench/NmtWalkBench.java
//
// Each step of the full walk makes four native calls (isValid, getCurrent, id of the Edge made,
// its jniDelete) and one of next; the bare walk two (isValid, next). The figures are the best
// of the measured rounds, after warm-up rounds. The JNI share of a call is the Java time per
// step less the C++ time per step (bench_nmt_walk), divided by the calls per step.

import quenvale.nmt.Edge;
import quenvale.nmt.EdgeIterator;
import quenvale.nmt.Face;
import quenvale.nmt.FaceIterator;
import quenvale.nmt.ModelTestSupport;
import quenvale.nmt.NmtModel;

public class NmtWalkBench {
    static final int TRIANGLES = 100_000;
    static final int RING = 1_000;
    static final int STEPS = 1_000_000;
    static final int MESHES = 20;
    static final int WARMUP = 3;
    static final int ROUNDS = 7;
    static long sink;

    static long meshes(Face face) {
        long start = System.nanoTime();
        for (int i = 0; i < MESHES; ++i) {
            Object[] mesh = face.getMesh();
            sink += ((int[]) mesh[1]).length;
        }
        return (System.nanoTime() - start) / MESHES;
    }

    static long fullSteps(EdgeIterator it) {
        long start = System.nanoTime();
        long sum = 0;
        for (int step = 0; step < STEPS; ++step) {
            if (!it.isValid()) it.reset();
            Edge edge = it.getCurrent();
            sum += edge.id();
            edge.jniDelete();
            it.next();
        }
        sink += sum;
        return System.nanoTime() - start;
    }

    static long bareSteps(EdgeIterator it) {
        long start = System.nanoTime();
        long valid = 0;
        for (int step = 0; step < STEPS; ++step) {
            if (it.isValid()) {
                ++valid;
                it.next();
            } else {
                it.reset();
            }
        }
        sink += valid;
        return System.nanoTime() - start;
    }

    public static void main(String[] args) {
        ModelTestSupport.load();
        NmtModel disc = new NmtModel();
        disc.jniInit();
        ModelTestSupport.buildRoundFace(disc, TRIANGLES);
        FaceIterator faces = new FaceIterator();
        faces.jniInit(disc);
        Face face = faces.getCurrent();
        NmtModel ring = new NmtModel();
        ring.jniInit();
        ModelTestSupport.buildWireRing(ring, RING);
        EdgeIterator edges = new EdgeIterator();
        edges.jniInit(ring);

        long bestMesh = Long.MAX_VALUE, bestFull = Long.MAX_VALUE, bestBare = Long.MAX_VALUE;
        for (int round = 0; round < WARMUP + ROUNDS; ++round) {
            long m = meshes(face);
            long f = fullSteps(edges);
            long b = bareSteps(edges);
            if (round >= WARMUP) {
                bestMesh = Math.min(bestMesh, m);
                bestFull = Math.min(bestFull, f);
                bestBare = Math.min(bestBare, b);
            }
        }
        int triangles = ((int[]) face.getMesh()[1]).length / 3;
        System.out.printf("getMesh    %8.3f ms per face of %d triangles%n", bestMesh / 1e6, triangles);
        System.out.printf("full step  %8.1f ns per step (isValid, getCurrent, id, jniDelete, next)%n",
                bestFull / (double) STEPS);
        System.out.printf("bare step  %8.1f ns per step (isValid, next)%n", bestBare / (double) STEPS);

        edges.jniDelete();
        faces.jniDelete();
        face.jniDelete();
        ring.jniDelete();
        disc.jniDelete();
    }
}
