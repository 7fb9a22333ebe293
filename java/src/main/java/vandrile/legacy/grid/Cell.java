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

    /** The cell refers to the set without owning it. */
    public native void setAttributes(AttributeSet set);
}
