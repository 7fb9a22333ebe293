package quenvale.io.nativexfer.testclasses;

/** Java peer of the abstract root of the bridge's native test hierarchy. */
public abstract class Shape {
    public static final int SET_LABEL = 0;
    public static final int LABEL = 1;
    public static final int GROW = 2;
}
