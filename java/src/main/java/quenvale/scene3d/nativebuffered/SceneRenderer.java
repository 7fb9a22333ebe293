package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Draws scene objects through a camera. */
public class SceneRenderer extends ARenderComponent implements DispatchIndices.SceneRendererMethods {
    public SceneRenderer(CommandBuffer out) {
        super(out, SceneRenderer.class);
    }

    protected SceneRenderer(CommandBuffer out, Class<? extends SceneRenderer> javaClass) {
        super(out, javaClass);
    }
}
