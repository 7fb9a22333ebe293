package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * A scene object showing the geometry of one geometry stream (format version 6): points, lines,
 * triangles, quads, polygons and indexed meshes, each with its colour and {@link NativeMaterial}.
 */
public class GeomDisplay extends ISceneObject implements DispatchIndices.GeomDisplayMethods {
    public GeomDisplay(CommandBuffer out) {
        super(out, GeomDisplay.class);
    }

    /**
     * Writes the init command that replaces the display's geometry with that of the stream. The
     * stream ends itself (its end tag), so the next command follows it directly.
     */
    public void init(CommandBuffer out, byte[] geometryStream) {
        DispatchIndices.GeomDisplayMethods.init(out, this, geometryStream);
    }

    /** A highlighted display is drawn highlighted, and drawn and picked even while hidden. */
    public void setHighlighted(CommandBuffer out, boolean highlighted) {
        DispatchIndices.GeomDisplayMethods.setHighlighted(out, this, highlighted);
    }
}
