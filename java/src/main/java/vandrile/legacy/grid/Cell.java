package vandrile.legacy.grid;

import vandrile.legacy.nmt.AttributeSet;

/** A view of a grid cell; the grid owns the cell. */
public class Cell {
    public long d_peerObj;

    public Cell() {}

    public native int getId();

    public native double getX1();

    public native double getX2();

    public native double getX3();

    public native double getVolume();

    /** The cell's parameter set, or null. */
    public native AttributeSet getAttributes();

    /**
     * The cell takes over a set that the given object owns: the object becomes a view of the cell,
     * stale when the cell's grid is edited or deleted, and its destroy frees nothing. The set the
     * cell owned before is freed (every set of a grid made by jniCreate is the cell's own). A set
     * that the object does not own (another cell's, a document's material, one read from a set or
     * given to a cell before) raises IllegalArgumentException and changes nothing; giving the cell
     * the set it holds changes nothing; null leaves the cell without a set.
     */
    public native void setAttributes(AttributeSet set);
}
