package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Counter (a Shape). */
public class Counter extends Shape {
    public static final int ADD = 0;
    public static final int SPAWN = 1;
    public static final int SELF = 2;
    public static final int NONE = 3;
    public static final int FAIL = 4;
    public static final int FILL = 5;
    public static final int THROW_OTHER = 6;
    public static final int TOTAL_OF = 7;
    public static final int STRANGER = 8;
    public static final int SKIP = 9;
    public static final int TICKET = 10;

    public static final int STATIC_SUM = 0;
    public static final int STATIC_MAKE = 1;

    /** Runs the handler of ADD on the Counter of a key through one JNI call. */
    public static native int addDirect(int objectKey, int value);

    /** The work of ADD on the Counter of a key, inline in one JNI call. */
    public static native int addPlain(int objectKey, int value);
}
