package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Widget, the root of a hierarchy of its own. */
public class Widget {
    public static final int PING = 0;
    /** A method and a static method whose table entries have no handler; there is no init handler. */
    public static final int NO_HANDLER = 1;
    public static final int STATIC_NO_HANDLER = 0;
}
