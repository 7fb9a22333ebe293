package vandrile.gui;

import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.grid.ExtraCell;

/** The TOUGH document as the application declares it. */
public class ToughDoc extends VandrileDoc {
    public native void jniInit();

    public native void jniDelete();

    public native int readLegacyModel(String path);

    public native AbstractEOS getLegacyEOS();

    public native ExtraCell getLegacyExtraCell(int id);

    public native int getLegacyExtraCellCount();
}
