package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * A renderable filled point by point, line by line and face by face between {@link #beginUpdate}
 * and {@link #endUpdate}. Colours are four floats (red, green, blue, alpha, each 0 to 1); an alpha
 * below 1 makes a primitive translucent. Points are three doubles.
 */
public class GenericActor extends IRenderable implements DispatchIndices.GenericActorMethods {
    /** The three doubles of a face record that the library does not use. */
    private static final double[] UNUSED = new double[3];

    public GenericActor(CommandBuffer out) {
        super(out, GenericActor.class);
    }

    public void beginUpdate(CommandBuffer out) {
        DispatchIndices.GenericActorMethods.beginUpdate(out, this);
    }

    public void endUpdate(CommandBuffer out) {
        DispatchIndices.GenericActorMethods.endUpdate(out, this);
    }

    public void addPoint(CommandBuffer out, float[] colour, double[] p) {
        DispatchIndices.GenericActorMethods.addPoint(out, this, colour, p);
    }

    public void addLine(CommandBuffer out, float[] colour, double[] p, double[] q) {
        DispatchIndices.GenericActorMethods.addLine(out, this, colour, p, q);
    }

    public void addTriangle(CommandBuffer out, float[] colour, double[] a, double[] b, double[] c) {
        DispatchIndices.GenericActorMethods.addTriangle(out, this, colour, UNUSED, a, b, c);
    }

    public void addQuad(CommandBuffer out, float[] colour, double[] a, double[] b, double[] c,
            double[] d) {
        DispatchIndices.GenericActorMethods.addQuad(out, this, colour, UNUSED, a, b, c, d);
    }

    /** A pattern of 0xFFFF draws solid lines. */
    public void setLineStipple(CommandBuffer out, int factor, char pattern) {
        DispatchIndices.GenericActorMethods.setLineStipple(out, this, factor, pattern);
    }

    public void setWireframe(CommandBuffer out, boolean outline) {
        DispatchIndices.GenericActorMethods.setWireframe(out, this, outline);
    }

    public void setLineWidth(CommandBuffer out, double width) {
        DispatchIndices.GenericActorMethods.setLineWidth(out, this, width);
    }

    public void setPointSize(CommandBuffer out, double size) {
        DispatchIndices.GenericActorMethods.setPointSize(out, this, size);
    }
}
