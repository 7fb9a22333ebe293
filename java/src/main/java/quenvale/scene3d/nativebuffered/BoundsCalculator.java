package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/** A box that starts empty and grows by points, boxes and the bounds of scene objects. */
public class BoundsCalculator extends NativeBox implements DispatchIndices.BoundsCalculatorMethods {
    public BoundsCalculator(CommandBuffer out) {
        super(out, BoundsCalculator.class);
    }

    /** Asks for the minimum corner; {@link #readCorner} reads it. */
    public void getMin(CommandBuffer out) {
        DispatchIndices.BoundsCalculatorMethods.getMin(out, this);
    }

    public void getMax(CommandBuffer out) {
        DispatchIndices.BoundsCalculatorMethods.getMax(out, this);
    }

    public static double[] readCorner(ByteBuffer reply) {
        return DispatchIndices.BoundsCalculatorMethods.readGetMin(reply);
    }

    public void reset(CommandBuffer out) {
        DispatchIndices.BoundsCalculatorMethods.reset(out, this);
    }

    public void addPoint(CommandBuffer out, double[] point) {
        DispatchIndices.BoundsCalculatorMethods.addPoint(out, this, point);
    }

    /** The visible ones of the objects grow the box by their bounds. */
    public void addObjects(CommandBuffer out, Object3D... objects) {
        DispatchIndices.BoundsCalculatorMethods.addObjects(out, this, objects);
    }
}
