// The Java side of bench_grid_walk_jvm (grid_walk_jvm.cpp), which starts a VM with this class and
// the library's Java classes on its class path. walks makes a grid of the given number of cells
// (100 x 100 x n / 10^4), walks all its cells twice with a CellIterator, reading each cell's id,
// and deletes the grid: the first walk meets every cell for the first time, the second the same
// cells again. Both walks make the same calls (hasNext, next, getId per cell). walkAfterEdits
// walks a grid once after thousands of edits.

import vandrile.core.NativeLibrary;
import vandrile.legacy.grid.Cell;
import vandrile.legacy.grid.CellIterator;
import vandrile.legacy.grid.GridRect;

public final class GridWalkBench {
    static long sink;

    private GridWalkBench() {}

    /** The native objects that Java holds now and the C library's heap in use (bytes). */
    static native long liveHandles();

    static native long heapInUse();

    public static void setUp() {
        NativeLibrary.load();
    }

    private static double[] widths(int n) {
        double[] w = new double[n];
        java.util.Arrays.fill(w, 1.0);
        return w;
    }

    private static long walk(GridRect grid) {
        long start = System.nanoTime();
        long sum = 0;
        CellIterator it = grid.getCellIterator();
        while (it.hasNext()) {
            Cell cell = it.next();
            sum += cell.getId();
        }
        sink += sum;
        return System.nanoTime() - start;
    }

    /**
     * One walk of a grid of {@code layers} layers of 100 x 100 cells after {@code edits} edits
     * (a gridline inserted and deleted) of its first layer, each after a cell was looked at:
     * nanoseconds of the walk, then the growth of the handles Java holds and of the heap in use
     * over it. The layers are added after the edits, by gridlines inserted with no cell looked at.
     */
    public static long[] walkAfterEdits(int edits, int layers) {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, widths(100), widths(100), widths(1));
        try {
            for (int edit = 0; edit < edits; ++edit) {
                sink += grid.getCellById(1).getId();
                if (grid.jniInsertGridline(0, 0, 0.5) != 0 || grid.jniDeleteGridline(0, 1) != 0)
                    throw new IllegalStateException("an edit was refused");
            }
            for (int layer = 1; layer < layers; ++layer) {
                if (grid.jniInsertGridline(2, 0, 0.5) != 0)
                    throw new IllegalStateException("a layer was refused");
            }
            long handles = liveHandles();
            long heap = heapInUse();
            long time = walk(grid);
            return new long[] {time, liveHandles() - handles, heapInUse() - heap};
        } finally {
            grid.jniDestroy();
        }
    }

    /**
     * Both walks of a new grid of {@code cells} cells: nanoseconds of the first and of the second
     * walk, then the growth of the handles Java holds and of the heap in use over the first walk.
     */
    public static long[] walks(int cells) {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, widths(100), widths(100), widths(cells / 10_000));
        try {
            long handles = liveHandles();
            long heap = heapInUse();
            long first = walk(grid);
            long handleGrowth = liveHandles() - handles;
            long heapGrowth = heapInUse() - heap;
            long second = walk(grid);
            return new long[] {first, second, handleGrowth, heapGrowth};
        } finally {
            grid.jniDestroy();
        }
    }
}
