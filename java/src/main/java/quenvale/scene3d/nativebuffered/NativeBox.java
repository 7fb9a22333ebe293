package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;

/** A native object of its own hierarchy, outside the scene objects. */
public abstract class NativeBox {
    private final int key;

    protected NativeBox(CommandBuffer out, Class<?> javaClass) {
        key = NativeManager.newObjectKey();
        out.create(javaClass, key);
    }

    public final int key() {
        return key;
    }

    public void delete(CommandBuffer out) {
        out.delete(key);
    }
}
