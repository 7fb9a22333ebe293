package vandrile.gui;

import java.io.IOException;
import vandrile.legacy.nmt.AttributeSet;

/**
 * A native TETRAD document. {@link #jniInit()} binds a new empty document that this object owns
 * and {@link #jniDelete()} frees it; a document is filled by {@link #readLegacyModel(String)}.
 * The material sets that {@link #jniCreateMaterial()} returns belong to the document.
 */
public class TetradDoc {
    public long d_peerObj;

    public TetradDoc() {}

    public native void jniInit();

    public native AttributeSet jniCreateMaterial();

    /** Reads a stored document; 0, or 1 when it cannot be read (the document stays as it was). */
    public native int readLegacyModel(String path);

    public native void jniDelete();

    /** Writes the main input file at path and the INTERSIM file beside it. */
    public native void writeTetradFile(String path) throws IOException;

    public native void writeIntersimFile(String path) throws IOException;
}
