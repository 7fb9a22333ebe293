package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.NoSuchElementException;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.function.Executable;
import vandrile.core.HandleTestSupport;
import vandrile.core.NativeFixture;
import vandrile.legacy.Convert;
import vandrile.legacy.nmt.AttributeSet;

class GridNativesTest {
    @RegisterExtension
    final NativeFixture natives = new NativeFixture();

    private GridRect rect(double[] dx, double[] dy, double[] dz) {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, dx, dy, dz);
        return natives.track(grid, GridRect::jniDestroy);
    }

    /** Two columns of two layers: column bottoms 0 and 1, layers 1 thick. */
    private GridShiftZ shifted() {
        GridShiftZ grid = new GridShiftZ();
        grid.jniCreate(0, 0, new double[] {0, 1}, new double[] {1, 1}, new double[] {1},
                new double[] {1, 1, 1, 1});
        return natives.track(grid, GridShiftZ::jniDestroy);
    }

    @Test
    void rectilinearGridAnswersItsCellsAndGridlines() {
        GridRect grid = rect(new double[] {1, 1}, new double[] {1}, new double[] {2});
        assertEquals(2, grid.getNumCells());
        assertEquals(3, grid.getNumGridlines(0));
        assertEquals(0, grid.getNumGridlines(3));
        assertEquals(0, grid.getNumGridlines(-1));
        assertEquals(0.0, grid.getGridline(5, 0));
        assertEquals(2.0, grid.getGridline(0, 2));
        assertEquals(2.0, grid.getMaxX());
        assertEquals(2.0, grid.getMaxZ());

        CellXYZ second = grid.getCellByIndex(1, 0, 0);
        assertEquals(2, second.getId());
        assertEquals(1.5, second.getX1());
        assertEquals(1.0, second.getDX());
        assertEquals(2.0, second.getDZ());
        assertEquals(2.0, second.getVolume());
        assertNotNull(second.getAttributes(), "jniCreate gives every cell a set");
        assertEquals(1, grid.getCellByPos(0.5, 0.5, 1).getId());
        assertNull(grid.getCellByPos(5, 0.5, 1));
        assertNull(grid.getCellById(0));
        assertEquals(2, grid.getCellBy2DPos(1.5, 0.5, 0).getId());
        assertEquals(2, grid.getCellBy2DPos(1.5, 0, 1.0).getId());
        assertEquals(1, grid.getCellBy2DPos(0, 0.5, 1.0).getId());

        assertEquals(0, grid.jniMoveGridline(-1, 1, 0.5));
        assertEquals(1.0, grid.getGridline(0, 1), "nothing moved");
        assertEquals(0, grid.jniInsertGridline(0, 0, 0.5));
        assertEquals(3, grid.getNumCells());
        assertEquals(0, grid.jniDeleteGridline(0, 1));
        assertEquals(2, grid.getNumCells());
    }

    @Test
    void theIteratorWalksTheCellsInIdOrder() {
        GridRect grid = rect(new double[] {1, 1, 1}, new double[] {1, 1}, new double[] {1});
        CellIterator it = grid.getCellIterator();
        List<Integer> ids = new ArrayList<>();
        while (it.hasNext()) ids.add(it.next().getId());
        assertEquals(List.of(1, 2, 3, 4, 5, 6), ids);
        assertFalse(it.hasNext());
        assertEquals(0L, it.d_peerObj, "the finished iterator let go of its state");
        assertThrows(NoSuchElementException.class, it::next);
    }

    /** GCs until a marker registered with the iterators' Cleaner after the call has been run. */
    private static void cleanerRound() throws InterruptedException {
        CountDownLatch ran = new CountDownLatch(1);
        CellIterator.CLEANER.register(new Object(), ran::countDown);
        do {
            System.gc();
        } while (!ran.await(10, TimeUnit.MILLISECONDS));
    }

    /**
     * Iterators that Java drops before their end free their walks once collected, while their grid
     * stays unedited; an iterator still held keeps its walk, and the collection of one that ended
     * or whose grid was edited frees nothing twice.
     */
    @Test
    void iteratorsDroppedBeforeTheirEndAreFreedOnceCollected() throws InterruptedException {
        HandleTestSupport.load();
        GridRect grid = rect(new double[] {1, 1, 1}, new double[] {1, 1}, new double[] {1});
        GridRect edited = rect(new double[] {1, 1}, new double[] {1}, new double[] {1});
        CellIterator kept = grid.getCellIterator();
        CellIterator ended = grid.getCellIterator();
        while (ended.hasNext()) ended.next();
        edited.getCellIterator().next();
        assertEquals(0, edited.jniInsertGridline(0, 0, 0.5));

        final int dropped = 10_000;
        long[] walks = new long[dropped];
        for (int i = 0; i < dropped; ++i) {
            CellIterator walk = grid.getCellIterator();
            assertEquals(1, walk.next().getId());
            walks[i] = walk.d_peerObj;
        }
        int live = HandleTestSupport.liveHandles(walks);
        for (int round = 0; round < 50 && live > 0; ++round) {
            cleanerRound();
            live = HandleTestSupport.liveHandles(walks);
        }
        assertEquals(0, live, "walks of dropped iterators still there");

        assertEquals(1, HandleTestSupport.liveHandles(new long[] {kept.d_peerObj}));
        List<Integer> ids = new ArrayList<>();
        while (kept.hasNext()) ids.add(kept.next().getId());
        assertEquals(List.of(1, 2, 3, 4, 5, 6), ids);
        assertEquals(6, grid.getNumCells());
        assertEquals(3, edited.getNumCells());
    }

    /**
     * The Cleaner frees a dropped iterator's walk on its own thread while the application deletes
     * the walk's grid: the grid is freed by its delete, on the application's thread, never by the
     * walk's free, which touches nothing but the walk. The walk's free is held in its deleter (a
     * Cleaner slowed down there) across the grid's delete.
     */
    @Test
    void aWalkFreedOnTheCleanersThreadLeavesItsGridToTheGridsDelete() throws Exception {
        HandleTestSupport.load();
        Method release = CellIterator.class.getDeclaredMethod("release", long.class);
        release.setAccessible(true);
        List<Supplier<GridRect>> kinds = List.of(
                () -> rect(new double[] {1, 1}, new double[] {1}, new double[] {1}), this::shifted);
        for (Supplier<GridRect> kind : kinds) {
            GridRect grid = kind.get();
            CellIterator dropped = grid.getCellIterator();
            dropped.next();
            final long walk = dropped.d_peerObj;
            AtomicReference<Throwable> failure = new AtomicReference<>();
            Thread cleaner = new Thread(() -> {
                HandleTestSupport.holdNextWalkFreedHere();
                try {
                    release.invoke(null, walk);
                } catch (Throwable e) {
                    failure.set(e);
                }
            });
            cleaner.start();
            final int freed;
            try {
                assertTrue(HandleTestSupport.awaitHeldWalk(), "the walk's free was never held");
                final int before = HandleTestSupport.gridsFreedHere();
                grid.jniDestroy();
                freed = HandleTestSupport.gridsFreedHere() - before;
            } finally {
                HandleTestSupport.letHeldWalkGo();
                cleaner.join();
            }
            assertNull(failure.get());
            assertEquals(1, freed, grid.getClass().getSimpleName()
                    + ": the grid's delete freed it on the deleting thread");
            assertThrows(IllegalStateException.class, dropped::hasNext);
        }
    }

    @Test
    void indicesOutsideTheGridOrListRaise() {
        GridRect grid = rect(new double[] {1, 1}, new double[] {1}, new double[] {1});
        GridShiftZ columns = shifted();
        List<Executable> calls = List.of(
                () -> grid.getCellByIndex(2, 0, 0),
                () -> grid.getCellByIndex(0, -1, 0),
                () -> grid.getCellByIndex(0, 0, 1),
                () -> grid.getCellBy2DPos(0.5, 0.5, 7),
                () -> grid.getCellBy2DPos(-1, 0.5, 0.5),
                () -> grid.getGridline(0, 3),
                () -> grid.getGridline(1, -1),
                () -> grid.jniInsertGridline(0, 2, 0.5),
                () -> grid.jniDeleteGridline(0, 3),
                () -> grid.jniMoveGridline(2, -1, 0.1),
                () -> columns.getCellByIndex(0, 0, 2),
                () -> columns.getGridline(1, 2));
        for (Executable call : calls) assertThrows(IndexOutOfBoundsException.class, call);
        assertEquals(2, grid.getNumCells(), "nothing changed");
    }

    @Test
    void shiftedGridStacksItsColumnsAndRefusesBadSizes() {
        GridShiftZ grid = shifted();
        assertEquals(4, grid.getNumCells());
        assertEquals(3, grid.getNumGridlines(2));
        assertEquals(0.0, grid.getGridline(2, 0), "z has no gridlines");
        assertEquals(1.0, grid.getGridline(0, 1));
        assertEquals(3.0, grid.getMaxZ(), "the second column reaches 3");
        CellXYZ top = grid.getCellByIndex(1, 0, 1);
        assertEquals(2.5, top.getX3());
        assertEquals(4, grid.getCellByPos(1.5, 0.5, 2.9).getId());
        assertNull(grid.getCellByPos(0.5, 0.5, 2.5), "above the first column");
        grid.setThickness(grid.getCellByIndex(0, 0, 0), 2);
        assertEquals(2.5, grid.getCellByIndex(0, 0, 1).getX3());

        double[] one = {1};
        double[][][] bad = {
            {one, {}, one, one},                 // no x cells: once divided by zero
            {one, one, {}, one},                 // no y cells
            {one, one, one, {}},                 // no layers
            {one, {1, 1}, one, {1, 1, 1}},       // layers not whole
            {{}, one, one, one},                 // no base
            {{0, 0, 0}, one, one, one},          // more bases than columns
        };
        for (double[][] args : bad) {
            GridShiftZ g = new GridShiftZ();
            assertThrows(IllegalArgumentException.class,
                    () -> g.jniCreate(0, 0, args[0], args[1], args[2], args[3]));
            assertEquals(0L, g.d_peerObj);
        }
        GridShiftZ g = new GridShiftZ();
        assertThrows(NullPointerException.class, () -> g.jniCreate(0, 0, null, one, one, one));
        GridRect r = new GridRect();
        assertThrows(IllegalArgumentException.class,
                () -> r.jniCreate(0, 0, 0, new double[0], one, one));
    }

    /**
     * The cell that setThickness and setTop edit must be one of the grid's own: a cell of another
     * grid, an extra cell or a cell of a rectilinear grid is refused and no grid changes.
     */
    @Test
    void shiftedEditsRefuseACellOfAnotherGrid() {
        GridShiftZ grid = shifted();
        GridShiftZ other = shifted();
        GridRect rect = rect(new double[] {1, 1}, new double[] {1}, new double[] {1, 1});
        AttributeSet template = natives.track(new AttributeSet(), AttributeSet::destroy);
        template.create();
        ExtraCell extra = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
        extra.jniCreate(template);
        CellIterator walk = other.getCellIterator();
        List<Object> foreign = List.of(other.getCellByIndex(0, 0, 0), walk.next(),
                rect.getCellByIndex(0, 0, 0), extra);
        for (Object cell : foreign) {
            assertThrows(IllegalArgumentException.class, () -> grid.setThickness(cell, 2.0));
            assertThrows(IllegalArgumentException.class, () -> grid.setTop(cell, 7.0));
        }
        for (GridShiftZ g : List.of(grid, other)) {
            assertEquals(1.0, g.getCellByIndex(0, 0, 0).getDZ());
            assertEquals(0.5, g.getCellByIndex(0, 0, 0).getX3());
            assertEquals(3.0, g.getMaxZ());
        }
        assertEquals(1.0, rect.getCellByIndex(0, 0, 0).getDZ());
        // Its own cells it edits.
        grid.setThickness(grid.getCellByIndex(0, 0, 0), 2.0);
        grid.setTop(grid.getCellByIndex(1, 0, 0), 4.0);
        assertEquals(2.0, grid.getCellByIndex(0, 0, 0).getDZ());
        assertEquals(6.0, grid.getMaxZ());
        assertEquals(3.0, other.getMaxZ());
    }

    @Test
    void shiftedCallsOnARectilinearGridAreRefused() {
        GridRect grid = rect(new double[] {1}, new double[] {1}, new double[] {1});
        // A shifted-Z object wrongly bound to a rectilinear grid (as a view).
        GridShiftZ wrong = new GridShiftZ();
        wrong.d_peerObj = grid.d_peerObj;
        List<Executable> calls = List.of(
                () -> wrong.getCellByIndex(0, 0, 0),
                () -> wrong.getGridline(0, 0),
                () -> wrong.getNumGridlines(2),
                () -> wrong.getGridType(),
                () -> wrong.getCellByPos(0.5, 0.5, 0.5),
                () -> wrong.setTop(grid.getCellById(1), 5.0));
        for (Executable call : calls) assertThrows(IllegalStateException.class, call);
        assertEquals(1, grid.getNumCells(), "the grid is untouched");
    }

    @Test
    void extraCellOwnsTheConnectionsItIsGiven() {
        AttributeSet template = natives.track(new AttributeSet(), AttributeSet::destroy);
        template.create();
        GridRect grid = rect(new double[] {1}, new double[] {1}, new double[] {1});
        ExtraCell extra = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
        extra.jniCreate(template);
        extra.setId(77);
        assertEquals(77, extra.getId());
        assertNotNull(extra.getAttributes());

        for (int k = 0; k < 2; ++k) {
            ConnectionEx c = new ConnectionEx();
            c.jniCreate();
            assertThrows(IllegalStateException.class, c::getId1, "joins no cells yet");
            c.init(k, extra, grid.getCellById(1), 1, 2.5, 0.1, 0.2, 0.3, 0.4);
            extra.addConnection(c);
            // The extra cell owns it now: the object reads it and frees nothing.
            assertEquals(2.5, c.getArea());
            c.jniDestroy();
            assertNotEquals(0L, c.d_peerObj);
            assertThrows(IllegalStateException.class, () -> extra.addConnection(c),
                    "a connection is given once");
        }
        assertEquals(2, extra.getConnectionCount());
        ConnectionEx second = extra.getConnection(1);
        assertEquals(1, second.getConnectionIndex());
        assertEquals(77, second.getId1());
        assertEquals(1, second.getId2());
        assertEquals(0.4, second.getSigmaX());
        assertThrows(IndexOutOfBoundsException.class, () -> extra.getConnection(2));
        assertThrows(IndexOutOfBoundsException.class, () -> extra.getConnection(-1));
        ConnectionEx loose = natives.track(new ConnectionEx(), ConnectionEx::jniDestroy);
        loose.jniCreate();
        assertThrows(IllegalArgumentException.class,
                () -> loose.init(0, "a cell?", extra, 0, 0, 0, 0, 0, 0));
        extra.removeAllConnections();
        assertEquals(0, extra.getConnectionCount());
    }

    @Test
    void convertRefusesWhatIsNotARegion() {
        assertThrows(NullPointerException.class, () -> Convert.getAttributes(null));
        assertThrows(IllegalArgumentException.class, () -> Convert.getAttributes("region"));
    }
}
