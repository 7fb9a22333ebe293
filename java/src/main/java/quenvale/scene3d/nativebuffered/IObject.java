package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;

/**
 * Root of the scene objects driven through the command bridge. Each object has an object key,
 * under which the library keeps its native object from the create command its constructor writes
 * until the delete command {@link #delete} writes. Commands are written into a {@link
 * CommandBuffer} and run when the caller runs the buffer.
 */
public abstract class IObject implements DispatchIndices.IObjectMethods {
    private final int key;

    /** Writes the create command of an object of the given concrete class. */
    protected IObject(CommandBuffer out, Class<? extends IObject> javaClass) {
        key = NativeManager.newObjectKey();
        out.create(javaClass, key);
    }

    /** The object key. */
    public final int key() {
        return key;
    }

    /** Writes the delete command: the library lets its native object go. */
    public void delete(CommandBuffer out) {
        out.delete(key);
    }
}
