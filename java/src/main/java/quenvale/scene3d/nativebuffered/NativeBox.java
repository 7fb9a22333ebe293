package quenvale.scene3d.nativebuffered;

import java.lang.ref.Reference;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.KeyedObject;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.NativeOwner;
import quenvale.io.nativexfer.ObjectRef;

/**
 * A native object of its own hierarchy, outside the scene objects. The library keeps it until
 * {@link #delete} or the collection of this object.
 */
public abstract class NativeBox implements KeyedObject {
    private final NativeOwner owner;

    protected NativeBox(CommandBuffer out, Class<?> javaClass) {
        int key = NativeManager.newObjectKey();
        out.create(javaClass, key);
        owner = new NativeOwner(this, key, out);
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
        int key = NativeManager.newObjectKey();
        out.connectPeers(made.classKey(), key, made.address());
        owner = new NativeOwner(this, key, out);
    }

    @Override
    public final int key() {
        return owner.key();
    }

    /**
     * Writes the delete command once; a second delete writes nothing, unless the batch of the
     * first failed before it ran.
     */
    public void delete(CommandBuffer out) {
        owner.delete(out);
        Reference.reachabilityFence(this);
    }
}
