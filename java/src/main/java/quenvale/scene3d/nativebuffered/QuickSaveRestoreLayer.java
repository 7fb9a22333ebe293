package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** A panel that saves and restores the planes it draws over. */
public class QuickSaveRestoreLayer extends RenderPanel implements DispatchIndices.QuickSaveRestoreLayerMethods {
    public QuickSaveRestoreLayer(CommandBuffer out) {
        super(out, QuickSaveRestoreLayer.class);
    }

    protected QuickSaveRestoreLayer(CommandBuffer out, Class<? extends QuickSaveRestoreLayer> javaClass) {
        super(out, javaClass);
    }
}
