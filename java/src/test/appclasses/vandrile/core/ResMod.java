package vandrile.core;

import quenvale.nmt.Face;
import quenvale.nmt.Region;

/** The reservoir model as the application declares it: no delete of its own. */
public class ResMod {
    public long d_peerObj;

    public native void jniInit();

    public native void addFace(int userId, double a, double b, double c, double d,
            boolean withOuterRegion);

    public native void addFace(int userId, double[] coords, boolean withOuterRegion);

    public native void addFace(int userId, double[] coords, int[] triangles,
            boolean withOuterRegion);

    public native boolean faceIntersects(double a, double b, double c, double d);

    public native void getBounds(double[] out);

    public native Object[] pickFaces(double x0, double y0, double z0, double x1, double y1,
            double z1);

    public native Region pickRegion(double x0, double y0, double z0, double x1, double y1,
            double z1);

    public native void removeFace(Face face, Region region, boolean removeEdges,
            boolean removeVertices);
}
