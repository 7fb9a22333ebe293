package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.function.Consumer;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.NativeFixture;
import vandrile.gui.ToughDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.nmt.AttributeSet;

/**
 * A grid frees only what it owns, and what holds a cell never outlives it unseen. A set that Java
 * owns, given to a cell, becomes the cell's: its Java object reads it as a view that goes stale
 * with the grid, and its destroy frees nothing; the set the cell held before is freed. A set that
 * another holder frees is refused. A connection's end answers its cell's id, the id of the cell
 * its cell was merged into, or the id its cell had once the cell was freed.
 *
 * <p>Every read after a free follows the reuse of freed memory by 2,000 new sets, so that a read
 * of freed memory would answer another set's data in the release build (and stop the sanitizer
 * build).
 */
class GridHoldsTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    private static final double[] THREE = {1, 1, 1};
    private static final double[] ONE = {1};

    /** Three cells along x, ids 1 to 3, centres at x = 0.5, 1.5 and 2.5. */
    private GridRect grid() {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, THREE, ONE, ONE);
        return natives.track(grid, GridRect::jniDestroy);
    }

    /** A set Java owns with X = x. */
    private AttributeSet own(double x) {
        AttributeSet set = natives.track(new AttributeSet(), AttributeSet::destroy);
        set.create();
        set.addAttribute("X", x);
        return set;
    }

    /** 2,000 new sets with X = 1000 + i, freed after the test. */
    private void reuseFreedMemory() {
        for (int i = 0; i < 2000; ++i) own(1000 + i);
    }

    private static CellXYZ cellAt(GridRect grid, double x) {
        return grid.getCellByPos(x, 0.5, 0.5);
    }

    private record Free(String name, Consumer<GridRect> apply, boolean setStays) {}

    @Test
    void aSetJavaOwnsGivenToACellIsTheGridsAndGoesStaleWithIt() {
        // The paths that let go of the third cell (at x = 2.5) or its set, or keep both.
        List<Free> frees = List.of(
                new Free("the grid deleted", GridRect::jniDestroy, false),
                new Free("the cell merged into cell 2",
                        g -> assertEquals(0, g.jniDeleteGridline(0, 2)), false),
                new Free("the grid created again", g -> g.jniCreate(0, 0, 0, THREE, ONE, ONE),
                        false),
                new Free("another set given to the cell",
                        g -> cellAt(g, 2.5).setAttributes(own(1.0)), false),
                new Free("no set given to the cell", g -> cellAt(g, 2.5).setAttributes(null),
                        false),
                new Free("a slab inserted before the cell",
                        g -> assertEquals(0, g.jniInsertGridline(0, 0, 0.5)), true));
        for (Free free : frees) {
            GridRect grid = grid();
            AttributeSet given = own(2.5);
            cellAt(grid, 2.5).setAttributes(given);
            // A view of the cell now: it reads the cell's set, and its destroy frees nothing.
            assertEquals(2.5, given.getDouble("X"), free.name);
            given.destroy();
            assertEquals(2.5, cellAt(grid, 2.5).getAttributes().getDouble("X"), free.name);

            free.apply.accept(grid);
            reuseFreedMemory();

            assertThrows(IllegalStateException.class, () -> given.getDouble("X"), free.name);
            given.destroy();
            if (free.setStays) {
                assertEquals(2.5, cellAt(grid, 2.5).getAttributes().getDouble("X"), free.name);
            } else if (grid.d_peerObj != 0) {
                AttributeSet now = cellAt(grid, 2.5).getAttributes();
                assertTrue(now == null || now.getDouble("X") != 2.5, free.name);
            }
        }
    }

    @Test
    void theSetACellLetsGoIsFreedAndWhatJavaReadOfItGoesStale() {
        GridRect grid = grid();
        CellXYZ cell = grid.getCellById(1);
        AttributeSet former = cell.getAttributes();
        former.addAttribute("X", 7.0);
        AttributeSet formerAgain = grid.getCellById(1).getAttributes();

        cell.setAttributes(own(3.0));
        reuseFreedMemory();

        assertThrows(IllegalStateException.class, () -> former.getDouble("X"));
        assertThrows(IllegalStateException.class, () -> formerAgain.getDouble("X"));
        assertEquals(3.0, cell.getAttributes().getDouble("X"));
        assertEquals(3.0, grid.getCellById(1).getAttributes().getDouble("X"));

        // The set it holds, given again, changes nothing; none lets the set go.
        AttributeSet held = cell.getAttributes();
        cell.setAttributes(held);
        assertEquals(3.0, held.getDouble("X"));
        cell.setAttributes(null);
        assertNull(cell.getAttributes());
        assertThrows(IllegalStateException.class, () -> held.getDouble("X"));
        grid.jniDestroy();
    }

    /** A set the test does not own; whether its holder outlives the grid. */
    private record Foreign(String name, Function<GridRect, AttributeSet> make,
            boolean outlivesGrid) {}

    @Test
    void aSetAnotherHolderFreesIsRefusedAndTheCellKeepsItsOwn() {
        ToughDoc doc = natives.peer(new ToughDoc());
        doc.jniInit();
        assertEquals(0, doc.readLegacyModel(fixture(1005)));
        List<Foreign> foreign = List.of(
                new Foreign("another cell's set", g -> {
                    AttributeSet other = g.getCellById(1).getAttributes();
                    other.addAttribute("X", 11.0);
                    return other;
                }, false),
                new Foreign("a set given to another cell already", g -> {
                    AttributeSet given = own(12.0);
                    g.getCellById(2).setAttributes(given);
                    return given;
                }, false),
                new Foreign("a set read from a set", g -> {
                    AttributeSet holder = own(0.0);
                    holder.addAttribute("inner", own(13.0));
                    return holder.getAttributeSet("inner");
                }, true),
                new Foreign("a document's material", g -> {
                    MaterialIterator materials = natives.peer(doc.getLegacyMaterialIterator());
                    AttributeSet material = materials.next();
                    material.addAttribute("X", 14.0);
                    return material;
                }, true));
        for (Foreign f : foreign) {
            GridRect grid = grid();
            CellXYZ cell = cellAt(grid, 2.5);
            cell.getAttributes().addAttribute("X", 2.5);
            AttributeSet set = f.make.apply(grid);
            double before = set.getDouble("X");

            assertThrows(IllegalArgumentException.class, () -> cell.setAttributes(set), f.name);
            assertEquals(2.5, cell.getAttributes().getDouble("X"), f.name);

            // The grid frees its own sets once, and nothing of the other holder's.
            grid.jniDestroy();
            reuseFreedMemory();
            if (f.outlivesGrid) {
                assertEquals(before, set.getDouble("X"), f.name);
            } else {
                assertThrows(IllegalStateException.class, () -> set.getDouble("X"), f.name);
            }
        }
    }

    @Test
    void aSetGivenToACellOfADocumentsGridGoesWithTheCellOrTheDocument() {
        List<String> paths = List.of("the document deleted", "the cell merged away",
                "another set given to the cell");
        for (String path : paths) {
            ToughDoc doc = natives.peer(new ToughDoc());
            doc.jniInit();
            assertEquals(0, doc.readLegacyModel(fixture(1005)));
            GridRect grid = doc.getLegacyGrid();
            int last = grid.getNumCells();
            CellXYZ cell = grid.getCellById(last);
            double x = cell.getX1();
            double y = cell.getX2();
            double z = cell.getX3();
            AttributeSet given = own(5.5);
            cell.setAttributes(given);
            given.destroy();
            assertEquals(5.5, grid.getCellByPos(x, y, z).getAttributes().getDouble("X"), path);

            switch (path) {
                case "the document deleted" -> doc.jniDelete();
                case "the cell merged away" ->
                        assertEquals(0, grid.jniDeleteGridline(0, grid.getNumGridlines(0) - 2));
                default -> grid.getCellByPos(x, y, z).setAttributes(own(6.5));
            }
            reuseFreedMemory();

            assertThrows(IllegalStateException.class, () -> given.getDouble("X"), path);
            given.destroy();
            if (doc.d_peerObj != 0) {
                AttributeSet now = doc.getLegacyGrid().getCellByPos(x, y, z).getAttributes();
                assertTrue(now == null || now.getDouble("X") != 5.5, path);
            }
        }
    }

    @Test
    void anExtraCellFreesASetItWasGivenWithItself() {
        AttributeSet template = own(0.0);
        ExtraCell extra = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
        extra.jniCreate(template);
        AttributeSet made = extra.getAttributes();
        AttributeSet first = own(8.0);
        AttributeSet second = own(9.0);
        assertEquals(0.0, made.getDouble("X"), "the set it made reads through its template");
        // The set the extra cell made for itself is its own as a given one is: each goes when
        // another takes its place, or with the extra cell, and what Java read of it goes stale.
        extra.setAttributes(first);
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, () -> made.getDouble("X"));
        assertEquals(8.0, first.getDouble("X"));
        first.destroy();
        extra.setAttributes(second);
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, () -> first.getDouble("X"));
        assertEquals(9.0, extra.getAttributes().getDouble("X"));
        extra.jniDestroy();
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, () -> second.getDouble("X"));
        second.destroy();
        assertEquals(0.0, template.getDouble("X"));
    }

    private record Edit(String name, Consumer<GridRect> apply, int id) {}

    @Test
    void aConnectionEndAnswersItsCellsIdOrTheIdItHad() {
        List<Edit> edits = List.of(
                new Edit("the grid deleted", GridRect::jniDestroy, 3),
                new Edit("the grid created again", g -> g.jniCreate(0, 0, 0, THREE, ONE, ONE), 3),
                new Edit("the cell merged into cell 2",
                        g -> assertEquals(0, g.jniDeleteGridline(0, 2)), 2),
                new Edit("a slab inserted before the cell",
                        g -> assertEquals(0, g.jniInsertGridline(0, 0, 0.5)), 4));
        AttributeSet template = own(0.0);
        for (Edit edit : edits) {
            GridRect grid = grid();
            ExtraCell extra = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
            extra.jniCreate(template);
            extra.setId(7);
            ConnectionEx held = new ConnectionEx();
            held.jniCreate();
            held.init(0, extra, grid.getCellById(3), 1, 1, 1, 1, 0, 0);
            extra.addConnection(held);
            ConnectionEx loose = natives.track(new ConnectionEx(), ConnectionEx::jniDestroy);
            loose.jniCreate();
            loose.init(1, grid.getCellById(3), grid.getCellById(3), 1, 1, 1, 1, 0, 0);

            edit.apply.accept(grid);
            reuseFreedMemory();

            assertEquals(7, held.getId1(), edit.name);
            assertEquals(edit.id, held.getId2(), edit.name);
            assertEquals(edit.id, extra.getConnection(0).getId2(), edit.name);
            assertEquals(edit.id, loose.getId1(), edit.name);
            assertEquals(edit.id, loose.getId2(), edit.name);
        }

        // An extra cell deleted leaves the ends on it with its id.
        ExtraCell gone = new ExtraCell();
        gone.jniCreate(template);
        gone.setId(9);
        ConnectionEx loose = natives.track(new ConnectionEx(), ConnectionEx::jniDestroy);
        loose.jniCreate();
        loose.init(2, gone, grid().getCellById(1), 1, 1, 1, 1, 0, 0);
        gone.jniDestroy();
        reuseFreedMemory();
        assertEquals(9, loose.getId1());
        assertEquals(1, loose.getId2());
    }

    /** A stored TOUGH document of the C++ tests, of the given record version. */
    private static String fixture(int version) {
        return System.getProperty("vandrile.testData") + "/tough/fixtures/tough-" + version
                + ".txt";
    }

    @Test
    void aDocumentsConnectionFollowsItsCellThroughTheGridsEdits() {
        for (boolean merge : new boolean[] {true, false}) {
            ToughDoc doc = natives.peer(new ToughDoc());
            doc.jniInit();
            assertEquals(0, doc.readLegacyModel(fixture(1005)));
            GridRect grid = doc.getLegacyGrid();
            int nx = grid.getNumGridlines(0) - 1;
            int ny = grid.getNumGridlines(1) - 1;
            ExtraCell extra = doc.getLegacyExtraCell(grid.getNumCells() + 1);
            assertNotNull(extra);
            ConnectionEx link = extra.getConnection(0);
            int id = link.getId2();
            CellXYZ end = grid.getCellById(id);
            double x = end.getX1();
            double y = end.getX2();
            double z = end.getX3();
            // The cell's slabs: one above 0 along some axis merges it into the cell below.
            int position = id - 1;
            int[] index = {position % nx, position / nx % ny, position / nx / ny};
            int axis = index[0] > 0 ? 0 : index[1] > 0 ? 1 : 2;
            assertTrue(index[axis] > 0, "the fixture's connection ends above the first slab");

            if (merge) {
                assertEquals(0, grid.jniDeleteGridline(axis, index[axis]));
            } else {
                assertEquals(0, grid.jniInsertGridline(axis, 0, 0.5));
            }
            reuseFreedMemory();

            GridRect edited = doc.getLegacyGrid();
            int now = edited.getCellByPos(x, y, z).getId();
            assertEquals(now, link.getId2(), merge ? "merged" : "split");
            ExtraCell again = doc.getLegacyExtraCell(edited.getNumCells() + 1);
            assertEquals(now, again.getConnection(0).getId2());
        }
    }
}
