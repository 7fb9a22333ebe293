package vandrile.legacy.grid;

/**
 * A rectilinear grid (or, through {@link GridShiftZ}, a shifted-Z one). An object made with
 * {@link #jniCreate} owns its grid until {@link #jniDestroy()}, or until a second jniCreate, which
 * frees it with the objects on it; grids that getters return are views. Cell, gridline and slab indices outside the grid raise IndexOutOfBoundsException; an
 * axis outside 0..2 answers 0.
 */
public class GridRect {
    public long d_peerObj;

    public GridRect() {}

    /**
     * A grid of the cell widths from the origin. An empty axis, more than 2^31 - 1 cells, a width
     * negative or not finite, or an origin or gridline not finite raise IllegalArgumentException
     * and keep the grid the object holds; a width of 0 makes a cell of no extent.
     */
    public native void jniCreate(double x0, double y0, double z0, double[] dx, double[] dy,
            double[] dz);

    public native void jniDestroy();

    public native int getNumCells();

    public native CellXYZ getCellById(int id);

    public native CellXYZ getCellByIndex(int i, int j, int k);

    public native CellXYZ getCellByPos(double x, double y, double z);

    public native CellXYZ getCellBy2DPos(double x, double y, int k);

    public native CellXYZ getCellBy2DPos(double x, int j, double z);

    public native CellXYZ getCellBy2DPos(int i, double y, double z);

    public native CellIterator getCellIterator();

    public native double getGridline(int axis, int index);

    public native int getNumGridlines(int axis);

    public native double getMaxX();

    public native double getMaxY();

    public native double getMaxZ();

    public native double getMinX();

    public native double getMinY();

    public native double getMinZ();

    public native int getGridType();

    public native int jniMoveGridline(int axis, int index, double displacement);

    /**
     * Splits slab index of the axis at the fraction of its width. A fraction not strictly between
     * 0 and 1 (or NaN) raises IllegalArgumentException and changes nothing: its cells and
     * iterators stay valid.
     */
    public native int jniInsertGridline(int axis, int index, double fraction);

    public native int jniDeleteGridline(int axis, int index);
}
