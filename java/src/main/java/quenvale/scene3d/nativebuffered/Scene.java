package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** The renderable root of a view, with its camera. */
public class Scene extends IRenderable implements DispatchIndices.SceneMethods {
    public Scene(CommandBuffer out) {
        super(out, Scene.class);
    }

    protected Scene(CommandBuffer out, Class<? extends Scene> javaClass) {
        super(out, javaClass);
    }

    /** The camera the scene views through; null for none. */
    public void setCamera(CommandBuffer out, Camera camera) {
        DispatchIndices.SceneMethods.setCamera(out, this, camera);
    }
}
