package vandrile.gui;

import java.nio.ByteBuffer;
import vandrile.core.ResMod;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.grid.GridShiftZ;
import vandrile.legacy.nmt.AttributeSet;

/** The document base class as the application declares it: without this library's additions. */
public class VandrileDoc {
    public long d_peerObj;

    public native AttributeSet getLegacyAttrs();

    public native GridShiftZ getLegacyGrid();

    public native MaterialIterator getLegacyMaterialIterator();

    public native ResMod getLegacyModel();

    public native void removeLegacyCxxData();

    public native ResMod readNativeObject(String path);

    public native void writeNativeObject(String path, ResMod model);

    public native ByteBuffer mapNativeBuffer(String path, int mode);

    public native boolean unmapBuffer(ByteBuffer buffer);
}
