package vandrile.legacy.value;

import vandrile.core.NativeLibrary;

/** Natives for the tests of the contour natives (library vandrile_value_testsupport). */
public final class ValueTestSupport {
    private ValueTestSupport() {}

    public static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_value_testsupport");
    }

    /**
     * Writes the stack to an object file at path (text or binary form), reads it back and answers
     * a new object that owns the stack read.
     */
    public static native ValueContour3D saveAndReload(
            ValueContour3D stack, String path, boolean text);

    /** The stack's value on a new thread the VM does not know; NaN where it is undefined. */
    public static native double evaluateOnNativeThread(
            ValueContour3D stack, double x, double y, double z);
}
