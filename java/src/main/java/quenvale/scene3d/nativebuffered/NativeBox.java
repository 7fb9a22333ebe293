package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.ObjectRef;

/** A native object of its own hierarchy, outside the scene objects. */
public abstract class NativeBox {
    private final int key;

    protected NativeBox(CommandBuffer out, Class<?> javaClass) {
        key = NativeManager.newObjectKey();
        out.create(javaClass, key);
    }

    /**
     * Takes a native object that the library made and handed back without a key: a new object key,
     * connected to it by the command written into {@code out}. Calls on the object may follow in
     * the same batch.
     */
    protected NativeBox(CommandBuffer out, ObjectRef made) {
        if (made.isNone() || made.objectKey() != 0) {
            throw new IllegalArgumentException("Not a native object waiting for a key: " + made);
        }
        key = NativeManager.newObjectKey();
        out.connectPeers(made.classKey(), key, made.address());
    }

    public final int key() {
        return key;
    }

    public void delete(CommandBuffer out) {
        out.delete(key);
    }
}
