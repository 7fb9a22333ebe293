package vandrile.core;

import vandrile.legacy.nmt.AttributeSet;

/** Natives that only the tests of the parameter natives use (library vandrile_param_testsupport). */
final class ParamTestSupport {
    private ParamTestSupport() {}

    static void load() {
        NativeLibrary.load();
        System.loadLibrary("vandrile_param_testsupport");
    }

    /** Stores a new contour layer (a value without a Java form) under the key; returns its address. */
    static native long putContour2D(AttributeSet set, String key);

    static native void freeValue(long address);

    /** Stores a null extra-cell reference (an attribute kind without a Java form) under the key. */
    static native void putExtraCellRef(AttributeSet set, String key);

    /** Binds a new native set, owned by the object, whose freeing is counted. */
    static native void createCountedSet(AttributeSet owner);

    static native int countedSetsFreed();

    /** The library's plain export createPeer. */
    static native Object createPeerOf(String className, long address);

    /**
     * A native object as the application's own native code makes one: 0 a set with X = 2.5, 1 a
     * constant value 4.0. Its address, to hand to createPeerOf; freed with freeNative.
     */
    static native long newNative(int which);

    static native void freeNative(int which, long address);

    /** The library's plain export getPeer. */
    static native long getPeerOf(Object object);

    /** Stores the bytes unchanged as a string attribute, as native code reading a file may. */
    static native void putRawString(AttributeSet set, String key, byte[] bytes);

    /** True when the object owns the native object of its d_peerObj. */
    static native boolean owns(Object object);

    /** The natives of this class as the library's table declares them (see NativeTablesTest). */
    static native String[] declaredNatives();
}
