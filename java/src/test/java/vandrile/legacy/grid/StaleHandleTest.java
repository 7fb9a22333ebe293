package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.function.Executable;
import vandrile.core.NativeFixture;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The objects that lookups return are views of what their grid or extra cell owns: once the owner
 * is deleted, or an edit remakes what they showed, their natives raise IllegalStateException
 * instead of reading freed memory (the sanitizer build would report such a read).
 */
class StaleHandleTest {
    @RegisterExtension
    final NativeFixture natives = new NativeFixture();

    private static GridRect newGrid() {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, new double[] {1, 1, 1}, new double[] {1, 1}, new double[] {1, 1});
        return grid;
    }

    private record Edit(String name, Consumer<GridRect> apply, boolean remakesCells) {}

    @Test
    void cellsAndIteratorsGoStaleWhenTheirGridRemakesOrLosesThem() throws Throwable {
        List<Edit> edits = List.of(
                new Edit("a gridline deleted (two slabs merged)", g -> assertEquals(0, g.jniDeleteGridline(0, 1)), true),
                new Edit("a gridline inserted", g -> assertEquals(0, g.jniInsertGridline(2, 1, 0.5)), true),
                new Edit("the grid deleted", GridRect::jniDestroy, true),
                new Edit("a gridline moved", g -> assertEquals(0, g.jniMoveGridline(1, 1, 0.25)), false),
                new Edit("a refused delete", g -> assertEquals(1, g.jniDeleteGridline(0, 0)), false));
        for (Edit edit : edits) {
            GridRect grid = natives.track(newGrid(), GridRect::jniDestroy);
            CellXYZ looked = grid.getCellByIndex(2, 1, 1);
            CellIterator walk = grid.getCellIterator();
            Cell walked = walk.next();

            edit.apply.accept(grid);

            List<Executable> calls = List.of(
                    looked::getX1, looked::getDX, looked::getVolume, looked::getAttributes,
                    walked::getId, walked::getX3, walk::hasNext, walk::next);
            if (edit.remakesCells) {
                for (Executable call : calls)
                    assertThrows(IllegalStateException.class, call, edit.name);
            } else {
                for (Executable call : calls) call.execute();
            }
        }
    }

    @Test
    void aDeletedGridIsStaleThroughEveryObjectOnItAndASecondDeleteDoesNothing() {
        GridRect grid = newGrid();
        GridRect same = new GridRect();
        same.d_peerObj = grid.d_peerObj;
        CellXYZ cell = grid.getCellById(3);
        grid.jniDestroy();
        assertEquals(0L, grid.d_peerObj);
        assertThrows(IllegalStateException.class, grid::getNumCells, "no grid any more");
        assertThrows(IllegalStateException.class, same::getNumCells, "the copied handle is stale");
        assertThrows(IllegalStateException.class, () -> same.getCellById(1));
        assertThrows(IllegalStateException.class, cell::getId);
        grid.jniDestroy();
        same.jniDestroy();

        // A stale cell given as an argument is refused before it is read.
        GridShiftZ columns = new GridShiftZ();
        columns.jniCreate(0, 0, new double[] {0}, new double[] {1}, new double[] {1}, new double[] {1, 1});
        natives.track(columns, GridShiftZ::jniDestroy);
        CellXYZ lower = columns.getCellByIndex(0, 0, 0);
        assertEquals(0, columns.jniDeleteGridline(2, 1));
        assertThrows(IllegalStateException.class, () -> columns.setThickness(lower, 2.0));
        assertThrows(IllegalStateException.class, () -> columns.setTop(cell, 2.0));
        columns.setThickness(columns.getCellByIndex(0, 0, 0), 2.0);
        assertEquals(2.0, columns.getCellByIndex(0, 0, 0).getDZ());
    }

    /**
     * A cell object names its grid and the cell's place there, so every object on one cell holds
     * the same number, whichever lookup made it. A grid deleted and its place taken by a new one,
     * or edited more often than those numbers can tell edits apart, still leaves its old cells
     * stale.
     */
    @Test
    void cellsShareTheirNumberAndStayStaleAcrossANewGridAndThousandsOfEdits() {
        GridRect grid = natives.track(newGrid(), GridRect::jniDestroy);
        CellXYZ byId = grid.getCellById(6);
        CellXYZ byIndex = grid.getCellByIndex(2, 1, 0);
        CellIterator walk = grid.getCellIterator();
        Cell walked = null;
        for (int i = 0; i < 6; ++i) walked = walk.next();
        assertEquals(6, walked.getId());
        assertEquals(byId.d_peerObj, byIndex.d_peerObj);
        assertEquals(byId.d_peerObj, walked.d_peerObj);

        GridRect gone = newGrid();
        CellXYZ old = gone.getCellById(1);
        gone.jniDestroy();
        GridRect next = natives.track(newGrid(), GridRect::jniDestroy);
        assertEquals(1, next.getCellById(1).getId());
        assertThrows(IllegalStateException.class, old::getId);

        List<Cell> seen = new java.util.ArrayList<>();
        for (int edit = 0; edit < 5000; ++edit) {
            CellXYZ cell = grid.getCellById(1);
            assertEquals(cell.d_peerObj, grid.getCellById(1).d_peerObj, "edit " + edit);
            assertEquals(0.5, cell.getX1());
            if (edit % 500 == 0 || (edit > 4090 && edit < 4100)) seen.add(cell);
            assertEquals(0, grid.jniInsertGridline(0, 0, 0.5));
            for (Cell stale : seen)
                assertThrows(IllegalStateException.class, stale::getId, "edit " + edit);
            assertEquals(0, grid.jniDeleteGridline(0, 1));
        }
        assertEquals(12, grid.getNumCells());
    }

    @Test
    void connectionsGoStaleWhenTheirExtraCellLetsThemGo() {
        AttributeSet template = natives.track(new AttributeSet(), AttributeSet::destroy);
        template.create();
        GridRect grid = natives.track(newGrid(), GridRect::jniDestroy);
        for (boolean deleteTheCell : new boolean[] {false, true}) {
            ExtraCell extra = new ExtraCell();
            extra.jniCreate(template);
            ConnectionEx given = new ConnectionEx();
            given.jniCreate();
            given.init(0, extra, grid.getCellById(1), 1, 2.5, 0, 0, 0, 0);
            extra.addConnection(given);
            ConnectionEx looked = extra.getConnection(0);
            assertEquals(2.5, looked.getArea());
            assertEquals(2.5, given.getArea());
            if (deleteTheCell) {
                extra.jniDestroy();
                assertThrows(IllegalStateException.class, extra::getConnectionCount);
            } else {
                extra.removeAllConnections();
                natives.track(extra, ExtraCell::jniDestroy);
            }
            assertThrows(IllegalStateException.class, looked::getArea);
            assertThrows(IllegalStateException.class, given::getId1);
            given.jniDestroy();  // owned by the extra cell: frees nothing, raises nothing
        }
    }

    /**
     * Calls on one grid and its cells race its delete on another thread: each call answers or raises
     * IllegalStateException, and none reads the freed grid (the sanitizers would stop the VM).
     */
    @Test
    void callsRacingADeleteOnAnotherThreadAnswerOrRaise() throws Exception {
        final int rounds = 200;
        AtomicInteger calls = new AtomicInteger();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        for (int round = 0; round < rounds; ++round) {
            GridRect grid = newGrid();
            CellXYZ cell = grid.getCellById(5);
            CyclicBarrier start = new CyclicBarrier(3);
            Thread caller = new Thread(() -> {
                await(start);
                for (int i = 0; i < 20; ++i) {
                    try {
                        assertEquals(12, grid.getNumCells());
                        assertEquals(1.5, cell.getX2());
                    } catch (IllegalStateException e) {
                        // deleted meanwhile
                    } catch (Throwable e) {
                        failure.compareAndSet(null, e);
                    }
                    calls.incrementAndGet();
                }
            });
            Thread[] deleters = new Thread[2];
            for (int t = 0; t < 2; ++t) {
                deleters[t] = new Thread(() -> {
                    await(start);
                    grid.jniDestroy();
                });
            }
            caller.start();
            for (Thread t : deleters) t.start();
            caller.join();
            for (Thread t : deleters) t.join();
            assertThrows(IllegalStateException.class, cell::getX2);
        }
        if (failure.get() != null) throw new AssertionError("a call answered wrongly", failure.get());
        assertEquals(20 * rounds, calls.get());
    }

    private static void await(CyclicBarrier barrier) {
        try {
            barrier.await();
        } catch (Exception e) {
            throw new AssertionError(e);
        }
    }
}
