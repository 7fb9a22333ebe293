package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** The axes inset that follows a camera. */
public class AxesScene extends ARenderComponent implements DispatchIndices.AxesSceneMethods {
    public AxesScene(CommandBuffer out) {
        super(out, AxesScene.class);
    }

    protected AxesScene(CommandBuffer out, Class<? extends AxesScene> javaClass) {
        super(out, javaClass);
    }
}
