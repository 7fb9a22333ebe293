package quenvale.io.nativexfer;

/**
 * A Java object that names a native object of the bridge by its object key. The command writers
 * ({@code DispatchIndices.<Class>Methods}) take the objects a command names as these, not as bare
 * keys: the {@link CommandBuffer} writes the key and keeps the object reachable until the command
 * has run, so that an object whose owner is collected meanwhile ({@link NativeOwner}) is not
 * deleted before a command that names it.
 */
@FunctionalInterface
public interface KeyedObject {
    /** The object key; 0 names no object. */
    int key();
}
