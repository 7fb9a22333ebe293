package vandrile.legacy.grid;

/**
 * A grid whose columns stack their own layers. Its own natives raise IllegalStateException on a
 * grid of another kind.
 */
public class GridShiftZ extends GridRect {
    public GridShiftZ() {}

    /**
     * nx = dx.length, ny = dy.length, dz holds the layers of every column, base the bottoms. Sizes
     * that do not fit, a width or thickness negative or not finite, or an origin, bottom or column
     * top not finite raise IllegalArgumentException and keep the grid the object holds.
     */
    public native void jniCreate(double x0, double y0, double[] base, double[] dx, double[] dy,
            double[] dz);

    @Override
    public native void jniDestroy();

    @Override
    public native CellXYZ getCellByPos(double x, double y, double z);

    @Override
    public native CellXYZ getCellByIndex(int i, int j, int k);

    /** Gridlines of x and y; 0.0 for z, which has none. */
    @Override
    public native double getGridline(int axis, int index);

    @Override
    public native int getNumGridlines(int axis);

    @Override
    public native int getGridType();

    /**
     * cell is a Cell or CellXYZ object of this grid. A thickness negative or not finite, or one
     * that lifts the column's top past the largest double, raises IllegalArgumentException and
     * changes nothing; a thickness of 0 pinches the layer out.
     */
    public native void setThickness(Object cell, double thickness);

    /**
     * Moves the column of a layer-0 cell so that its bottom lies at value. A value not finite, or
     * one that would put a cell of the column past the largest double, raises
     * IllegalArgumentException and changes nothing.
     */
    public native void setTop(Object cell, double value);
}
