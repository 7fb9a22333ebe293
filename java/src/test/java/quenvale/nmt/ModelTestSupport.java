package quenvale.nmt;

import vandrile.core.NativeLibrary;

/**
 * Natives that build and edit models for the tests of the topology natives (library
 * vandrile_nmt_testsupport).
 */
final class ModelTestSupport {
    private ModelTestSupport() {}

    static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_nmt_testsupport");
    }

    /** The closed box [0, size]^3 built through the model's wrappers, all edges straight. */
    static native void buildBox(NmtModel model, double size);

    /**
     * The open square [0, size]^2 at z = 0, one face, whose edge from the origin along x is a
     * polyline through (size / 2, -bend, 0).
     */
    static native void buildBentSquare(NmtModel model, double size, double bend);

    /** A face on three edges without curves and without surface; answers its identifier. */
    static native int buildBareTriangle(NmtModel model);

    /** Kills the edge (keeping the face keepFaceId); the operator's code, -1 for no such edge. */
    static native int killEdge(NmtModel model, int edgeId, int keepFaceId);
}
