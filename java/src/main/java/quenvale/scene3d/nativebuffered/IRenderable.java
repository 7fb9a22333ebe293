package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** Something a renderer draws once per pass. */
public abstract class IRenderable extends Object3D implements DispatchIndices.IRenderableMethods {
    protected IRenderable(CommandBuffer out, Class<? extends IRenderable> javaClass) {
        super(out, javaClass);
    }
}
