package quenvale.scene3d.nativebuffered;

import java.lang.ref.Reference;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.KeyedObject;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.NativeOwner;

/**
 * Root of the scene objects driven through the command bridge. Each object has an object key,
 * under which the library keeps its native object from the create command its constructor writes
 * until the delete command {@link #delete} writes, or the object is collected. Commands are
 * written into a {@link CommandBuffer} and run when the caller runs the buffer; they name the
 * object by itself, not by its key, so that the buffer keeps it until they have run.
 */
public abstract class IObject implements KeyedObject, DispatchIndices.IObjectMethods {
    private final NativeOwner owner;

    /** Writes the create command of an object of the given concrete class. */
    protected IObject(CommandBuffer out, Class<? extends IObject> javaClass) {
        int key = NativeManager.newObjectKey();
        out.create(javaClass, key);
        owner = new NativeOwner(this, key, out);
    }

    /** The object key. */
    @Override
    public final int key() {
        return owner.key();
    }

    /**
     * Writes the delete command: the library lets its native object go. An object collected
     * without one has its delete sent with a later batch; a second delete writes nothing, unless
     * the batch of the first failed before it ran.
     */
    public void delete(CommandBuffer out) {
        owner.delete(out);
        Reference.reachabilityFence(this);
    }
}
