package vandrile.gui;

import java.io.IOException;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.nmt.AttributeSet;

/**
 * A native TETRAD document. {@link #jniInit()} binds a new empty document that this object owns
 * and {@link #jniDelete()} frees it; a document is filled by {@link #readLegacyModel(String)}.
 * The material sets that {@link #jniCreateMaterial()} returns belong to the document, as do the
 * models it reads: {@link #jniDelete()} frees them with it, as a second {@link #jniInit()} or a
 * load does, and the material objects then raise {@link IllegalStateException}.
 */
public class TetradDoc extends VandrileDoc {
    public TetradDoc() {}

    public native void jniInit();

    public native AttributeSet jniCreateMaterial();

    /** Reads a stored document; 0, or 1 when it cannot be read (the document stays as it was). */
    public native int readLegacyModel(String path);

    /**
     * As {@link #readLegacyModel(String)}, telling the listener (when not null) how far the reading
     * has come. An exception the listener throws stops the reading and reaches the caller; the
     * document stays as it was.
     */
    public native int readLegacyModel(String path, ProgressListener listener);

    /**
     * A view of the document's grid, of the grid's own class ({@code GridShiftZ} for a shifted-Z
     * grid), or null without a grid. It becomes invalid when the document reads another grid or is
     * deleted.
     */
    @Override
    public native GridRect getLegacyGrid();

    public native void jniDelete();

    /** Writes the main input file at path and the INTERSIM file beside it. */
    public native void writeTetradFile(String path) throws IOException;

    public native void writeIntersimFile(String path) throws IOException;
}
