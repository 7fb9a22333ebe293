package quenvale.nmt;

import vandrile.core.NativeLibrary;

/**
 * Natives that build and edit models for the tests of the topology natives (library
 * vandrile_nmt_testsupport).
 */
public final class ModelTestSupport {
    private ModelTestSupport() {}

    public static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_nmt_testsupport");
    }

    /** The closed box [0, size]^3 built through the model's wrappers, all edges straight. */
    public static native void buildBox(NmtModel model, double size);

    /**
     * The open square [0, size]^2 at z = 0, one face, whose edge from the origin along x is a
     * polyline through (size / 2, -bend, 0).
     */
    public static native void buildBentSquare(NmtModel model, double size, double bend);

    /** A face on three edges without curves and without surface; answers its identifier. */
    public static native int buildBareTriangle(NmtModel model);

    /** Kills the edge (keeping the face keepFaceId); the operator's code, -1 for no such edge. */
    public static native int killEdge(NmtModel model, int edgeId, int keepFaceId);

    /** A planar disc whose one face tessellates into about points triangles. */
    public static native void buildRoundFace(NmtModel model, int points);

    /**
     * The open square [0, size]^2 at z = 0, one face, on a triangulated surface that reaches
     * beyond it on every side, folded along x = 1/2 (z = |x - 1/2| / 2).
     */
    public static native void buildMeshSquare(NmtModel model, int size);

    /** A ring of n straight wire edges. */
    public static native void buildWireRing(NmtModel model, int n);

    /** Gives the region the set as its parameters, which it holds without owning. */
    public static native void setRegionParameters(
            Region region, vandrile.legacy.nmt.AttributeSet set);
}
