package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Widget, the root of a hierarchy of its own. */
public class Widget {
    public static final int PING = 0;
}
