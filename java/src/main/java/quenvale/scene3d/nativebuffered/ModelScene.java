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

    public void addRenderables(CommandBuffer out, IRenderable... renderables) {
        DispatchIndices.ModelSceneMethods.addRenderables(out, this, renderables);
    }

    public void removeRenderables(CommandBuffer out, IRenderable... renderables) {
        DispatchIndices.ModelSceneMethods.removeRenderables(out, this, renderables);
    }

    public void addSceneObjects(CommandBuffer out, ISceneObject... objects) {
        DispatchIndices.ModelSceneMethods.addSceneObjects(out, this, objects);
    }

    public void removeSceneObjects(CommandBuffer out, ISceneObject... objects) {
        DispatchIndices.ModelSceneMethods.removeSceneObjects(out, this, objects);
    }

    public void clearGeometry(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.clearGeometry(out, this);
    }

    /** True keeps primitive buffers in client memory, false on the GPU. */
    public void setUseClientMemory(CommandBuffer out, boolean clientMemory) {
        DispatchIndices.ModelSceneMethods.setUseClientMemory(out, this, clientMemory);
    }

    /** The render options of the model; null for none. */
    public void setRenderOptions(CommandBuffer out, SceneRenderOptions options) {
        DispatchIndices.ModelSceneMethods.setRenderOptions(out, this, options);
    }

    /**
     * Shows the model inside one more convex region: planes a, b, c, d with the inside where a x +
     * b y + c z + d is negative.
     */
    public void addClipRegion(CommandBuffer out, double[]... planes) {
        DispatchIndices.ModelSceneMethods.addClipRegion(out, this, planes);
    }

    /** Removes the region added with the same planes. */
    public void removeClipRegion(CommandBuffer out, double[]... planes) {
        DispatchIndices.ModelSceneMethods.removeClipRegion(out, this, planes);
    }

    public void clearClipRegions(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.clearClipRegions(out, this);
    }

    /** Places the model under the matrix (its inverse given too); null for both removes it. */
    public void setTransform(CommandBuffer out, double[] matrix, double[] inverse) {
        DispatchIndices.ModelSceneMethods.setTransform(out, this, matrix, inverse);
    }

    /** Asks for the model's transform; {@link #readTransform} reads it. */
    public void getTransform(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.getTransform(out, this);
    }

    /** The matrix, or null without a transform. */
    public static double[] readTransform(ByteBuffer reply) {
        return DispatchIndices.ModelSceneMethods.readGetTransform(reply);
    }
}
