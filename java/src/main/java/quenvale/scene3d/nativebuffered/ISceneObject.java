package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * A scene object whose geometry a model scene takes into its own trees and draws; it is drawn and
 * picked while it is visible or highlighted.
 */
public abstract class ISceneObject extends Object3D implements DispatchIndices.ISceneObjectMethods {
    protected ISceneObject(CommandBuffer out, Class<? extends ISceneObject> javaClass) {
        super(out, javaClass);
    }
}
