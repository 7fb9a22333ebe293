package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;

/**
 * A picture shown as a flat rectangle in the scene, one unit per pixel in the plane z = 0 of its
 * own frame, placed by a 4 x 4 transform (16 doubles, row by row).
 */
public class RasterObj extends IRenderable implements DispatchIndices.RasterObjMethods {
    public RasterObj(CommandBuffer out) {
        super(out, RasterObj.class);
    }

    /** The picture is the native image; null (or a deleted image) shows none. */
    public void setImage(CommandBuffer out, NativeImage image) {
        DispatchIndices.RasterObjMethods.setImage(out, this, image);
    }

    /** Asks for the picture's image; {@link #readImage} reads the reply. */
    public void getImage(CommandBuffer out) {
        DispatchIndices.RasterObjMethods.getImage(out, this);
    }

    public static ObjectRef readImage(ByteBuffer reply) {
        return DispatchIndices.RasterObjMethods.readGetImage(reply);
    }

    /** The opacity; below 1 the raster is drawn in the translucent pass. */
    public void setAlpha(CommandBuffer out, float alpha) {
        DispatchIndices.RasterObjMethods.setAlpha(out, this, alpha);
    }

    public void setHighlighted(CommandBuffer out, boolean highlighted) {
        DispatchIndices.RasterObjMethods.setHighlighted(out, this, highlighted);
    }

    public void setTransform(CommandBuffer out, double[] matrix) {
        DispatchIndices.RasterObjMethods.setTransform(out, this, matrix);
    }
}
