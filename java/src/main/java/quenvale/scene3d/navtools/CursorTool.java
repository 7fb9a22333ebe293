package quenvale.scene3d.navtools;

import quenvale.io.nativexfer.CommandBuffer;
import quenvale.scene3d.nativebuffered.IRenderable;

/**
 * The pointer marker of the navigation tools, drawn in window pixels (origin at the bottom left):
 * a small cross at the cursor point, an optional crosshair across the view, an optional marker
 * point, and the dashed drag rectangle between the anchor and the cursor point. The tool has no
 * methods: {@link #setState} sends its whole state whenever it changes.
 */
public class CursorTool extends IRenderable implements DispatchIndices.CursorToolMethods {
    public CursorTool(CommandBuffer out) {
        super(out, CursorTool.class);
    }

    /**
     * Writes the tool's whole state. Colours are four floats (red, green, blue, alpha). The drag
     * rectangle is drawn only while the drag is active and its rectangle shown.
     */
    public void setState(CommandBuffer out, boolean visible, double[] anchor, double[] point,
            boolean markerShown, float[] crosshairColour, float[] rectangleColour,
            float[] markerColour, boolean crosshairShown, boolean dragActive,
            boolean rectangleShown) {
        DispatchIndices.CursorToolMethods.init(out, this, visible, anchor, point, markerShown,
                crosshairColour, rectangleColour, markerColour, crosshairShown, dragActive,
                rectangleShown);
    }
}
