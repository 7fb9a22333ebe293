package vandrile.gui;

import vandrile.legacy.nmt.AttributeSet;

/** The TETRAD document as the application declares it; its grid is the base class's. */
public class TetradDoc extends VandrileDoc {
    public native void jniInit();

    public native AttributeSet jniCreateMaterial();

    public native int readLegacyModel(String path);

    public native void jniDelete();

    public native void writeTetradFile(String path);

    public native void writeIntersimFile(String path);
}
