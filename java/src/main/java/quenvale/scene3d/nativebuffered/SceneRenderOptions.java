package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** The render options of scenes, by wire index. */
public class SceneRenderOptions extends NativeBox implements DispatchIndices.SceneRenderOptionsMethods {
    public SceneRenderOptions(CommandBuffer out) {
        super(out, SceneRenderOptions.class);
    }

    protected SceneRenderOptions(CommandBuffer out, Class<? extends SceneRenderOptions> javaClass) {
        super(out, javaClass);
    }
}
