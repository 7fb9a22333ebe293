package quenvale.io.nativexfer.testclasses;

/**
 * Java peer of the native test class Counter (a Shape). Its method indices (ADD ... TICKET) and
 * static method indices (STATIC_SUM, STATIC_MAKE) come from the native dispatch table, through
 * DispatchIndices.
 */
public class Counter extends Shape implements DispatchIndices.CounterMethods {
    /** Runs the handler of ADD on the Counter of a key through one JNI call. */
    public static native int addDirect(int objectKey, int value);

    /** The work of ADD on the Counter of a key, inline in one JNI call. */
    public static native int addPlain(int objectKey, int value);
}
