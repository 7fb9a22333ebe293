package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * The scene that shows the model: renderables, which draw themselves, and scene objects, whose
 * geometry it draws, optionally cut to convex clip regions and placed under a transform. Every
 * object added must be live: a deleted one fails the call with IllegalStateException and nothing
 * of the list is added.
 */
public class ModelScene extends Scene implements DispatchIndices.ModelSceneMethods {
    public ModelScene(CommandBuffer out) {
        super(out, ModelScene.class);
    }

    protected ModelScene(CommandBuffer out, Class<? extends ModelScene> javaClass) {
        super(out, javaClass);
    }

    private static int[] keys(Object3D... objects) {
        int[] keys = new int[objects.length];
        for (int i = 0; i < objects.length; i++) keys[i] = objects[i].key();
        return keys;
    }

    public void addRenderables(CommandBuffer out, IRenderable... renderables) {
        DispatchIndices.ModelSceneMethods.addRenderables(out, key(), keys(renderables));
    }

    public void removeRenderables(CommandBuffer out, IRenderable... renderables) {
        DispatchIndices.ModelSceneMethods.removeRenderables(out, key(), keys(renderables));
    }

    public void addSceneObjects(CommandBuffer out, ISceneObject... objects) {
        DispatchIndices.ModelSceneMethods.addSceneObjects(out, key(), keys(objects));
    }

    public void removeSceneObjects(CommandBuffer out, ISceneObject... objects) {
        DispatchIndices.ModelSceneMethods.removeSceneObjects(out, key(), keys(objects));
    }

    public void clearGeometry(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.clearGeometry(out, key());
    }

    /** True keeps primitive buffers in client memory, false on the GPU. */
    public void setUseClientMemory(CommandBuffer out, boolean clientMemory) {
        DispatchIndices.ModelSceneMethods.setUseClientMemory(out, key(), clientMemory);
    }

    /** The render options of the model; null for none. */
    public void setRenderOptions(CommandBuffer out, SceneRenderOptions options) {
        DispatchIndices.ModelSceneMethods.setRenderOptions(out, key(),
                options == null ? 0 : options.key());
    }

    /**
     * Shows the model inside one more convex region: planes a, b, c, d with the inside where a x +
     * b y + c z + d is negative.
     */
    public void addClipRegion(CommandBuffer out, double[]... planes) {
        DispatchIndices.ModelSceneMethods.addClipRegion(out, key(), planes);
    }

    /** Removes the region added with the same planes. */
    public void removeClipRegion(CommandBuffer out, double[]... planes) {
        DispatchIndices.ModelSceneMethods.removeClipRegion(out, key(), planes);
    }

    public void clearClipRegions(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.clearClipRegions(out, key());
    }

    /** Places the model under the matrix (its inverse given too); null for both removes it. */
    public void setTransform(CommandBuffer out, double[] matrix, double[] inverse) {
        DispatchIndices.ModelSceneMethods.setTransform(out, key(), matrix, inverse);
    }

    /** Asks for the model's transform; {@link #readTransform} reads it. */
    public void getTransform(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.getTransform(out, key());
    }

    /** The matrix, or null without a transform. */
    public static double[] readTransform(ByteBuffer reply) {
        return DispatchIndices.ModelSceneMethods.readGetTransform(reply);
    }
}
