package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A component that lays out components through its layout manager. */
public class RenderPanel extends IRenderComponent implements DispatchIndices.RenderPanelMethods {
    public RenderPanel(CommandBuffer out) {
        super(out, RenderPanel.class);
    }

    protected RenderPanel(CommandBuffer out, Class<? extends RenderPanel> javaClass) {
        super(out, javaClass);
    }
}
