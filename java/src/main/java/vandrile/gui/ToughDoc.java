package vandrile.gui;

import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.grid.ExtraCell;

/**
 * A native TOUGH document. {@link #jniInit()} binds a new empty document that this object owns and
 * {@link #jniDelete()} frees it with the models and fluid-property modules it read; a document is
 * filled by {@link #readLegacyModel(String)}. The module, extra cells and materials it answers are
 * views of the document.
 */
public class ToughDoc extends VandrileDoc {
    public ToughDoc() {}

    public native void jniInit();

    public native void jniDelete();

    /** Reads a stored document; 0, or 1 when it cannot be read (the document stays as it was). */
    public native int readLegacyModel(String path);

    public native int readLegacyModel(String path, ProgressListener listener);

    /** The module as an object of its own class ({@code EOS1} ...), or null without one. */
    public native AbstractEOS getLegacyEOS();

    /** The extra cell of that id (after the grid's cells), or null. */
    public native ExtraCell getLegacyExtraCell(int id);

    public native int getLegacyExtraCellCount();
}
