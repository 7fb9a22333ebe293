package quenvale.io.nativexfer;

import java.nio.ByteBuffer;
import java.util.HashMap;
import java.util.Map;
import vandrile.core.NativeLibrary;

/**
 * Entry to the native command protocol. Commands are batched into a direct buffer in little-endian
 * order and run by {@link #dispatch}; replies come back in a second direct buffer. Native classes
 * are named on the wire by class keys that this class hands out per Java class, and their methods
 * by index: a native class's methods are declared in one table of the library, and the build
 * writes their indices from it as the constants of an interface per class in the class's package
 * ({@code DispatchIndices.<Class>Methods}, which the Java class implements).
 *
 * <p>Threads: any number of threads may dispatch at once; their batches run one after another,
 * each whole, under the library's interpreter lock. No Java code runs while that lock is held: a
 * class key the library does not know yet is asked of {@link #sRegisterClass} after the batch has
 * run. So a thread may dispatch while it holds this class's monitor, the AWT tree lock or any
 * other monitor. A command split over two calls must be completed by the thread that started it.
 */
public final class NativeManager {
    static {
        NativeLibrary.load();
    }

    /** Type bytes of the commands. */
    public static final byte CREATE = 0;
    public static final byte DELETE = 1;
    public static final byte INIT = 2;
    public static final byte CALL = 3;
    public static final byte CALL_STATIC = 4;
    public static final byte CONNECT_PEERS = 5;

    /** Method index of a class's native initialisation. */
    public static final int INIT_METHOD = -1;

    /**
     * The {@code continuationLength} of a {@link #dispatch} that continues no command: while the
     * thread has a command pending, such a call is refused before anything runs.
     */
    public static final int NO_CONTINUATION = -1;

    private static final Map<Class<?>, Integer> classKeys = new HashMap<>();
    private static final Map<Integer, Class<?>> classesByKey = new HashMap<>();
    private static int nextClassKey = 1;
    private static int nextObjectKey = 1;

    private NativeManager() {}

    /**
     * Runs {@code count} commands of {@code in}. A command may start in one call and end in a later
     * one: {@code partial} says that the last command goes on beyond this buffer, of which
     * {@code partialLength} bytes are here; {@code continuationLength} bytes at the start of
     * {@code in} complete the command left over from the previous call of the same thread (it
     * counts in {@code count}); {@link #NO_CONTINUATION} says that the call continues none, and
     * while the thread has a command pending it is refused with an IllegalStateException that
     * names that command, before anything runs (the command stays pending). Both buffers must be
     * direct; {@code out} may be null for a batch without replies. A failing command raises an
     * exception and the rest of the batch is not run ({@link #commandsRun} tells how many ran).
     * Several threads may dispatch at once: their batches run one after another, each whole. An
     * object reply of a class without a class key yet is completed after the batch: when Java
     * gives that class no key, its record is the -1 of a null reference and the replies after it
     * move up.
     */
    public static native void dispatch(ByteBuffer in, ByteBuffer out, int count, boolean partial,
            int continuationLength, int partialLength);

    /**
     * The number of commands of the calling thread's latest {@link #dispatch} that ran to their
     * end, a completed continuation among them and a partial last command not. After a dispatch
     * that raised, these are the commands before the failing one: they took effect, and the
     * rest did not run. A failure after every command ran (an error of the work the batch left
     * for Java) leaves all of them counted.
     */
    public static native int commandsRun();

    /**
     * The command that the calling thread's latest {@link #dispatch} left pending, as the refusal
     * of a call that continues none names it (its kind, keys and bytes so far), or null.
     */
    public static native String pendingCommand();

    /** Tells the library the class key of a Java class whose native descriptor it knows. */
    public static native void registerClassKey(String javaClassName, int classKey);

    /**
     * The class key of a Java class, handed out and registered with the library on first use.
     * The library calls this when it returns an object of a class whose key it does not know yet.
     */
    public static synchronized int sRegisterClass(Class<?> javaClass) {
        Integer key = classKeys.get(javaClass);
        if (key == null) {
            key = nextClassKey;
            registerClassKey(javaClass.getName(), key);
            nextClassKey++;
            classKeys.put(javaClass, key);
            classesByKey.put(key, javaClass);
        }
        return key;
    }

    /** The Java class of a class key handed out by {@link #sRegisterClass}, or null. */
    public static synchronized Class<?> classOf(int classKey) {
        return classesByKey.get(classKey);
    }

    /** A new object key, unique in this VM. */
    public static synchronized int newObjectKey() {
        return nextObjectKey++;
    }
}
