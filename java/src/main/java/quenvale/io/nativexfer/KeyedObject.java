package quenvale.io.nativexfer;

/**
 * A Java object that names a native object of the bridge by its object key. The command writers
 * ({@code DispatchIndices.<Class>Methods}) take the objects a command names as these, not as bare
 * keys: the {@link CommandBuffer} writes the key and keeps the object reachable until the command
 * has run, so that the object is not collected, and its delete sent by another batch ({@link
 * NativeOwner}), before the command has run. The classes whose objects own a native object
 * ({@link NativeOwner}) implement it and are given as themselves; a key that no Java object owns
 * can be given as {@code () -> key}, and nothing is kept for it.
 */
@FunctionalInterface
public interface KeyedObject {
    /** The object key; 0 names no object. */
    int key();
}
