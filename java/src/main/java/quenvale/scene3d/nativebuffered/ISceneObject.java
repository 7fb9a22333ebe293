package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** An object whose geometry a model scene files and draws itself. */
public abstract class ISceneObject extends Object3D implements DispatchIndices.ISceneObjectMethods {
    protected ISceneObject(CommandBuffer out, Class<? extends ISceneObject> javaClass) {
        super(out, javaClass);
    }
}
