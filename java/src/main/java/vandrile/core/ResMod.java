package vandrile.core;

import quenvale.nmt.Face;
import quenvale.nmt.Region;

/**
 * The reservoir model. {@link #jniInit()} binds a new model this object owns and {@link
 * #jniDelete()} frees it with its parameter sets; a model that a document or {@code
 * readNativeObject} answers is a view, or owned by the answer, as they say.
 */
public class ResMod {
    public long d_peerObj;

    public ResMod() {}

    public native void jniInit();

    public native void jniDelete();

    /** The plane a x + b y + c z + d = 0 over the model's box. */
    public native void addFace(int userId, double a, double b, double c, double d,
            boolean withOuterRegion);

    /** The polygon through the points (x, y, z triples; a remainder is ignored). */
    public native void addFace(int userId, double[] coords, boolean withOuterRegion);

    /** The triangles (three point indices each) over the points. */
    public native void addFace(int userId, double[] coords, int[] triangles,
            boolean withOuterRegion);

    public native boolean faceIntersects(double a, double b, double c, double d);

    /** min x, y, z, then max x, y, z into out[0..5]. */
    public native void getBounds(double[] out);

    /** {double[] distances, Face[] faces, int[] sides} of the faces the segment meets. */
    public native Object[] pickFaces(double x0, double y0, double z0, double x1, double y1,
            double z1);

    public native Region pickRegion(double x0, double y0, double z0, double x1, double y1,
            double z1);

    public native void removeFace(Face face, Region region, boolean removeEdges,
            boolean removeVertices);
}
