package vandrile.gui;

import java.io.IOException;
import java.nio.ByteBuffer;
import vandrile.core.ResMod;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The base class of the native documents ({@link ToughDoc}, {@link TetradDoc}). The objects its
 * getters return are views of what the document holds: they become invalid when the document is
 * deleted, and the grid, global set and model views also after {@link #removeLegacyCxxData()}.
 * The object-file and memory-map methods do not use the document.
 */
public class VandrileDoc {
    public long d_peerObj;

    public VandrileDoc() {}

    /** The global parameter set of the document's model (a peer of 0 while it has none). */
    public native AttributeSet getLegacyAttrs();

    /** The grid as an object of its own class ({@code GridShiftZ} for a shifted-Z grid), or null. */
    public native GridRect getLegacyGrid();

    /**
     * A walk over the document's materials, owned by the returned object: free it with its
     * {@code jniDelete()} (the document's deletion frees it too).
     */
    public native MaterialIterator getLegacyMaterialIterator();

    /** The document's model (a view, or a peer of 0 without a model). */
    public native ResMod getLegacyModel();

    /** Frees the model's parameter sets, the materials and the grid; the model stays. */
    public native void removeLegacyCxxData();

    /** The model stored in the binary object file at path, owned by the answer; null when the
     * file's root is not a model. */
    public native ResMod readNativeObject(String path) throws IOException;

    /** As {@link #readNativeObject(String)}, telling the listener how far the reading has come. */
    public native ResMod readNativeObject(String path, ProgressListener listener)
            throws IOException;

    /** Writes the model as the root of a binary object file at path. */
    public native void writeNativeObject(String path, ResMod model) throws IOException;

    public native void writeNativeObject(String path, ResMod model, ProgressListener listener)
            throws IOException;

    /**
     * The whole existing file at path mapped into memory: mode 1 read-only, mode 2 writable with
     * writes reaching the file, any other mode a writable private copy. Null, with a message on
     * standard error, when it cannot be mapped (a missing or empty file). Release it with
     * {@link #unmapBuffer}; a file another process shortens while it is mapped must not be read
     * through the buffer.
     *
     * <p><b>Slices and duplicates.</b> A buffer made from this one ({@code slice()},
     * {@code duplicate()}, {@code asReadOnlyBuffer()}, {@code asIntBuffer()} and the like) reads
     * the same mapped memory but is not emptied by {@link #unmapBuffer}: reading or writing it after
     * the unmap crashes the VM. Drop every such buffer before unmapping.
     */
    public native ByteBuffer mapNativeBuffer(String path, int mode);

    /**
     * Unmaps a buffer that {@link #mapNativeBuffer} answered and empties it (capacity 0). False for
     * any other buffer (slices and duplicates included), which stays as it was. A slice or
     * duplicate of the unmapped buffer still points at the unmapped memory: using it crashes the
     * VM.
     */
    public native boolean unmapBuffer(ByteBuffer buffer);
}
