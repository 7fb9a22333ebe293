package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Gauge (a Counter). */
public class Gauge extends Counter {
    public static final int SCALE = 0;
}
