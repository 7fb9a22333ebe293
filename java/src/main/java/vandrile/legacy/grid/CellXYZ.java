package vandrile.legacy.grid;

/** A view of a box cell of a grid. */
public class CellXYZ extends Cell {
    public CellXYZ() {}

    public native double getDX();

    public native double getDY();

    public native double getDZ();
}
