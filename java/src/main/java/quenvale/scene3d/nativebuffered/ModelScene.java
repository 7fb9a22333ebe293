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

    private void putRegion(CommandBuffer out, int method, double[][] planes) {
        for (double[] plane : planes) CommandBuffer.checkLength(plane.length, 4);
        out.call(ModelScene.class, key(), method);
        out.putInt(planes.length);
        for (double[] plane : planes) out.putDoubles(plane, 4);
    }

    /**
     * Shows the model inside one more convex region: planes a, b, c, d with the inside where a x +
     * b y + c z + d is negative.
     */
    public void addClipRegion(CommandBuffer out, double[]... planes) {
        putRegion(out, ADD_CLIP_REGION, planes);
    }

    /** Removes the region added with the same planes. */
    public void removeClipRegion(CommandBuffer out, double[]... planes) {
        putRegion(out, REMOVE_CLIP_REGION, planes);
    }

    public void clearClipRegions(CommandBuffer out) {
        DispatchIndices.ModelSceneMethods.clearClipRegions(out, key());
    }

    /** Places the model under the matrix (its inverse given too); null for both removes it. */
    public void setTransform(CommandBuffer out, double[] matrix, double[] inverse) {
        if (matrix != null) {
            CommandBuffer.checkLength(matrix.length, 16);
            CommandBuffer.checkLength(inverse.length, 16);
        }
        out.call(ModelScene.class, key(), SET_TRANSFORM);
        out.putBool(matrix != null);
        if (matrix != null) {
            out.putDoubles(matrix, 16);
            out.putDoubles(inverse, 16);
        }
    }

    /** Asks for the model's transform; {@link Camera#readOptionalMatrix} reads it. */
    public void getTransform(CommandBuffer out) {
        out.call(ModelScene.class, key(), GET_TRANSFORM);
    }

    public static double[] readTransform(ByteBuffer reply) {
        return Camera.readOptionalMatrix(reply);
    }
}
