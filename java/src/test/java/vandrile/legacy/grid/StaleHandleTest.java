package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.function.Executable;
import quenvale.nmt.EdgeIterator;
import quenvale.nmt.FaceIterator;
import quenvale.nmt.NmtModel;
import quenvale.nmt.Region;
import quenvale.nmt.RegionIterator;
import quenvale.nmt.ShellIterator;
import quenvale.nmt.VertexIterator;
import vandrile.core.HandleTestSupport;
import vandrile.core.NativeFixture;
import vandrile.core.ResMod;
import vandrile.gui.TetradDoc;
import vandrile.gui.ToughDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The objects that lookups return are views of what their grid or extra cell owns: once the owner
 * is deleted, or an edit remakes what they showed, their natives raise IllegalStateException
 * instead of reading freed memory (the sanitizer build would report such a read). A second create
 * on an object that owns a native object frees that one the same way.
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

    /** A step on a Java object that may raise (a create, a call, a delete). */
    private interface Step {
        void run(Object object) throws Throwable;
    }

    /**
     * A class whose create (or jniInit) binds a native object the Java object owns: `view` takes
     * an object on what it owns (null when the class gives none), `use` calls it.
     */
    private record Owner(String name, Supplier<Object> make, Step create, Step use,
            NativeFixture.Delete<Object> delete, ViewOf view) {}

    private interface ViewOf {
        Executable take(Object object) throws Throwable;
    }

    /** A class whose natives create, use and delete take no arguments. */
    private static Owner plain(Class<?> type, String create, String use, String delete) {
        return new Owner(type.getSimpleName(), () -> {
            try {
                return type.getConstructor().newInstance();
            } catch (ReflectiveOperationException e) {
                throw new AssertionError(e);
            }
        }, o -> invoke(o, create), o -> invoke(o, use), o -> invoke(o, delete), null);
    }

    private static Class<?> type(String name) {
        try {
            return Class.forName(name);
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        }
    }

    private static void invoke(Object object, String method) throws Exception {
        try {
            object.getClass().getMethod(method).invoke(object);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception cause) throw cause;
            throw (Error) e.getCause();
        }
    }

    private static long peerOf(Object object) throws ReflectiveOperationException {
        return object.getClass().getField("d_peerObj").getLong(object);
    }

    private static int live(long handle) {
        return HandleTestSupport.liveHandles(new long[] {handle});
    }

    private List<Owner> owners(AttributeSet template) {
        List<Owner> owners = new ArrayList<>(List.of(
                new Owner("GridRect", GridRect::new, o -> ((GridRect) o).jniCreate(0, 0, 0,
                        new double[] {1, 1, 1}, new double[] {1, 1}, new double[] {1, 1}),
                        o -> assertEquals(12, ((GridRect) o).getNumCells()),
                        o -> ((GridRect) o).jniDestroy(),
                        o -> ((GridRect) o).getCellById(3)::getX1),
                new Owner("GridShiftZ", GridShiftZ::new, o -> ((GridShiftZ) o).jniCreate(0, 0,
                        new double[] {0}, new double[] {1}, new double[] {1}, new double[] {1, 1}),
                        o -> assertEquals(2, ((GridShiftZ) o).getNumCells()),
                        o -> ((GridShiftZ) o).jniDestroy(),
                        o -> ((GridShiftZ) o).getCellByIndex(0, 0, 1)::getDZ),
                new Owner("ExtraCell", ExtraCell::new, o -> ((ExtraCell) o).jniCreate(template),
                        o -> assertEquals(0, ((ExtraCell) o).getConnectionCount()),
                        o -> ((ExtraCell) o).jniDestroy(), o -> {
                            ConnectionEx given = new ConnectionEx();
                            given.jniCreate();
                            ((ExtraCell) o).addConnection(given);
                            return ((ExtraCell) o).getConnection(0)::getArea;
                        }),
                new Owner("ConnectionEx", ConnectionEx::new, o -> ((ConnectionEx) o).jniCreate(),
                        o -> ((ConnectionEx) o).getArea(), o -> ((ConnectionEx) o).jniDestroy(),
                        null),
                new Owner("ToughDoc", ToughDoc::new, o -> ((ToughDoc) o).jniInit(),
                        o -> assertEquals(0, ((ToughDoc) o).getLegacyExtraCellCount()),
                        o -> ((ToughDoc) o).jniDelete(), o -> {
                            MaterialIterator materials = ((ToughDoc) o).getLegacyMaterialIterator();
                            return materials::getCount;
                        }),
                new Owner("TetradDoc", TetradDoc::new, o -> ((TetradDoc) o).jniInit(),
                        o -> ((TetradDoc) o).getLegacyMaterialIterator().jniDelete(),
                        o -> ((TetradDoc) o).jniDelete(), o -> {
                            MaterialIterator materials = ((TetradDoc) o).getLegacyMaterialIterator();
                            return materials::getCount;
                        }),
                new Owner("ResMod", ResMod::new, o -> ((ResMod) o).jniInit(),
                        o -> ((ResMod) o).getBounds(new double[6]), o -> ((ResMod) o).jniDelete(),
                        null),
                new Owner("NmtModel", NmtModel::new, o -> ((NmtModel) o).jniInit(),
                        o -> ((NmtModel) o).findRegionId(0, 0, 0), o -> ((NmtModel) o).jniDelete(),
                        null),
                plain(AttributeSet.class, "create", "beginMod", "destroy"),
                plain(vandrile.legacy.value.PolyFunc.class, "create", "getSize", "delete")));
        for (String value : List.of("ValueConst", "ValueLinear2D", "ValueLinear3D", "ValueTable1D",
                     "ValueContour3D"))
            owners.add(plain(type("vandrile.legacy.value." + value), "create", "getOffset", "delete"));
        for (String module : List.of("EOS1", "EOS2", "EOS3", "EOS4", "EOS5", "EOS7", "EOS7R", "EOS9",
                     "EWASG", "ECO2", "ECO2N", "HYDRATE", "T2VOC", "TMVOC"))
            owners.add(plain(type("vandrile.legacy.eos." + module), "create", "getNK", "delete"));
        return owners;
    }

    /**
     * A create (or jniInit) called again on the object that owns what the first one made frees
     * that native object, whose handle and views go stale, and the object then works on the new
     * one; an object that only shares the handle, without owning it, is not its owner.
     */
    @Test
    void aSecondCreateFreesWhatTheObjectOwnedAndTheObjectWorksOnTheNewOne() throws Throwable {
        HandleTestSupport.load();
        AttributeSet template = natives.track(new AttributeSet(), AttributeSet::destroy);
        template.create();
        for (Owner kind : owners(template)) {
            Object object = natives.track(kind.make.get(), kind.delete);
            kind.create.run(object);
            long first = peerOf(object);
            Executable view = kind.view == null ? null : kind.view.take(object);
            Object sharing = kind.make.get();
            sharing.getClass().getField("d_peerObj").setLong(sharing, first);
            kind.delete.delete(sharing);
            assertEquals(1, live(first), kind.name + ": an object that shares the handle frees nothing");

            kind.create.run(object);
            long second = peerOf(object);
            assertNotEquals(first, second, kind.name);
            assertEquals(0, live(first), kind.name + ": the first native object is freed");
            assertEquals(1, live(second), kind.name);
            kind.use.run(object);
            if (view != null)
                assertThrows(IllegalStateException.class, view, kind.name + ": a view of the first");
            assertThrows(IllegalStateException.class, () -> kind.use.run(sharing),
                    kind.name + ": the shared handle is stale");
        }
    }

    /**
     * The topology model's iterators hold a walk of their own, not a legacy peer: a second jniInit
     * frees the first walk too, and the iterator walks again.
     */
    @Test
    void aSecondInitOfATopologyIteratorFreesItsFirstWalk() throws Throwable {
        HandleTestSupport.load();
        NmtModel model = natives.track(new NmtModel(), NmtModel::jniDelete);
        model.jniInit();
        Region outer = natives.track(model.getOuterRegion(), Region::jniDelete);
        record Walk(Object iterator, Step init, Step use) {}
        RegionIterator regions = natives.track(new RegionIterator(), RegionIterator::jniDelete);
        FaceIterator faces = natives.track(new FaceIterator(), FaceIterator::jniDelete);
        EdgeIterator edges = natives.track(new EdgeIterator(), EdgeIterator::jniDelete);
        VertexIterator vertices = natives.track(new VertexIterator(), VertexIterator::jniDelete);
        ShellIterator shells = natives.track(new ShellIterator(), ShellIterator::jniDelete);
        List<Walk> walks = List.of(
                new Walk(regions, o -> regions.jniInit(model), o -> assertTrue(regions.isValid())),
                new Walk(faces, o -> faces.jniInit(model), o -> assertFalse(faces.isValid())),
                new Walk(edges, o -> edges.jniInit(model), o -> assertFalse(edges.isValid())),
                new Walk(vertices, o -> vertices.jniInit(model),
                        o -> assertFalse(vertices.isValid())),
                new Walk(shells, o -> shells.jniInit(outer), o -> shells.hasNext()));
        for (Walk walk : walks) {
            String name = walk.iterator.getClass().getSimpleName();
            walk.init.run(walk.iterator);
            long first = peerOf(walk.iterator);
            walk.init.run(walk.iterator);
            assertEquals(0, live(first), name + ": the first walk is freed");
            assertEquals(1, live(peerOf(walk.iterator)), name);
            walk.use.run(walk.iterator);
        }
    }

    /**
     * A refused create changes nothing: the object keeps its grid. A create on an object that only
     * refers to a grid (a copy of the handle) binds a grid of its own and leaves the one it
     * referred to.
     */
    @Test
    void aRefusedCreateKeepsTheGridAndACreateOnAReferenceLeavesWhatItReferredTo() {
        HandleTestSupport.load();
        GridRect grid = natives.track(newGrid(), GridRect::jniDestroy);
        long held = grid.d_peerObj;
        assertThrows(IllegalArgumentException.class,
                () -> grid.jniCreate(0, 0, 0, new double[0], new double[] {1}, new double[] {1}));
        assertEquals(held, grid.d_peerObj);
        assertEquals(12, grid.getNumCells());

        GridRect reference = new GridRect();
        reference.d_peerObj = held;
        reference.jniCreate(0, 0, 0, new double[] {1}, new double[] {1}, new double[] {1});
        natives.track(reference, GridRect::jniDestroy);
        assertEquals(1, live(held), "the grid referred to stays");
        assertEquals(12, grid.getNumCells());
        assertEquals(1, reference.getNumCells());
    }

    /** A create on a grid object of one kind, given the values of one of its arrays. */
    private record Create(String kind, Supplier<GridRect> grid, Consumer<GridRect> create) {}

    private static GridShiftZ newShifted() {
        GridShiftZ grid = new GridShiftZ();
        grid.jniCreate(0, 0, new double[] {0, 1}, new double[] {1, 1}, new double[] {1},
                new double[] {1, 1, 1, 1});
        return grid;
    }

    private static double[] filled(int length, double value) {
        double[] values = new double[length];
        java.util.Arrays.fill(values, value);
        return values;
    }

    /** The creates of every grid kind with `w` on each array that holds widths or thicknesses. */
    private static List<Create> widthCreates(double[] w) {
        final double[] one = {1};
        final double[] zeros = new double[w.length];
        final double[] ones = filled(w.length, 1);
        return List.of(
                new Create("GridRect dx", StaleHandleTest::newGrid, g -> g.jniCreate(0, 0, 0, w, one, one)),
                new Create("GridRect dy", StaleHandleTest::newGrid, g -> g.jniCreate(0, 0, 0, one, w, one)),
                new Create("GridRect dz", StaleHandleTest::newGrid, g -> g.jniCreate(0, 0, 0, one, one, w)),
                new Create("GridShiftZ dx", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(0, 0, zeros, w, one, ones)),
                new Create("GridShiftZ dy", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(0, 0, zeros, one, w, ones)),
                new Create("GridShiftZ dz", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(0, 0, new double[] {0}, one, one, w)));
    }

    /** The creates of every grid kind with `v` as each origin and column bottom. */
    private static List<Create> originCreates(double v) {
        final double[] one = {1};
        return List.of(
                new Create("GridRect x0", StaleHandleTest::newGrid, g -> g.jniCreate(v, 0, 0, one, one, one)),
                new Create("GridRect y0", StaleHandleTest::newGrid, g -> g.jniCreate(0, v, 0, one, one, one)),
                new Create("GridRect z0", StaleHandleTest::newGrid, g -> g.jniCreate(0, 0, v, one, one, one)),
                new Create("GridShiftZ x0", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(v, 0, new double[] {0}, one, one, one)),
                new Create("GridShiftZ y0", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(0, v, new double[] {0}, one, one, one)),
                new Create("GridShiftZ base", StaleHandleTest::newShifted,
                        g -> ((GridShiftZ) g).jniCreate(0, 0, new double[] {0, v}, new double[] {1, 1}, one,
                                new double[] {1, 1})));
    }

    /**
     * A create whose widths or origins make no grid (a width or thickness negative or not finite,
     * an origin or column bottom not finite, gridlines past the largest double) is refused for
     * every grid kind, and the object keeps its grid and the cells on it. A width of 0 (a cell of
     * no extent, a layer pinched out) makes a grid, as a stored grid may hold one.
     */
    @Test
    void aCreateWhoseWidthsMakeNoGridIsRefusedAndKeepsTheGrid() {
        final double big = Double.MAX_VALUE;
        List<double[]> badWidths = List.of(new double[] {-1, 1}, new double[] {1, Double.NaN},
                new double[] {Double.POSITIVE_INFINITY}, new double[] {1, Double.NEGATIVE_INFINITY},
                new double[] {big, big});
        List<Create> refused = new ArrayList<>();
        for (double[] w : badWidths) {
            for (Create c : widthCreates(w))
                refused.add(new Create(c.kind + " " + java.util.Arrays.toString(w), c.grid, c.create));
        }
        for (double v : new double[] {Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY}) {
            for (Create c : originCreates(v)) refused.add(new Create(c.kind + " " + v, c.grid, c.create));
        }
        for (Create c : refused) {
            GridRect grid = natives.track(c.grid.get(), GridRect::jniDestroy);
            final long held = grid.d_peerObj;
            final int cells = grid.getNumCells();
            final double maxX = grid.getMaxX();
            final double maxZ = grid.getMaxZ();
            CellXYZ cell = grid.getCellById(cells);
            final double z = cell.getX3();
            assertThrows(IllegalArgumentException.class, () -> c.create.accept(grid), c.kind);
            assertEquals(held, grid.d_peerObj, c.kind);
            assertEquals(cells, grid.getNumCells(), c.kind);
            assertEquals(maxX, grid.getMaxX(), c.kind);
            assertEquals(maxZ, grid.getMaxZ(), c.kind);
            assertEquals(z, cell.getX3(), c.kind + ": the cells on the kept grid stay");
        }

        for (Create c : widthCreates(new double[] {0, 1})) {
            GridRect grid = natives.track(c.grid.get(), GridRect::jniDestroy);
            c.create.accept(grid);
            assertEquals(2, grid.getNumCells(), c.kind + " with a width of 0");
            assertEquals(0.0, grid.getCellById(1).getVolume(), c.kind);
        }
    }

    /** An edit of a grid with a value; it asserts what the edit answers when it answers. */
    private interface GridEdit {
        void apply(GridRect grid, double value);
    }

    /** A row of edits: `raises` is the exception every value raises, or null when the edit answers. */
    private record BadEdit(String name, boolean shifted, GridEdit edit, double[] values,
            Class<? extends Throwable> raises) {}

    /** The counts, gridlines, extents and every cell's id, place and sizes. */
    private static List<Double> shapeOf(GridRect grid) {
        List<Double> shape = new ArrayList<>();
        shape.add((double) grid.getNumCells());
        for (int axis = 0; axis < 3; ++axis) {
            for (int i = 0; i < grid.getNumGridlines(axis); ++i) shape.add(grid.getGridline(axis, i));
        }
        shape.addAll(List.of(grid.getMinX(), grid.getMaxX(), grid.getMinZ(), grid.getMaxZ()));
        for (int id = 1; id <= grid.getNumCells(); ++id) {
            CellXYZ c = grid.getCellById(id);
            shape.addAll(List.of((double) c.getId(), c.getX1(), c.getX2(), c.getX3(), c.getDX(),
                    c.getDY(), c.getDZ()));
        }
        return shape;
    }

    /**
     * An edit whose value would leave gridlines that do not ascend (an insert at a fraction outside
     * (0, 1), which the object-file reader would then refuse), or a column with a thickness
     * negative or not finite or a bottom or top not finite, raises IllegalArgumentException and
     * changes nothing: the grid keeps its gridlines and cells, and the cells and iterators held on
     * it stay valid. A gridline move refuses such displacements by answering 1, as it refuses any
     * move that leaves no room.
     */
    @Test
    void anEditWhoseValueMakesNoGridIsRefusedAndKeepsTheGridAndItsViews() {
        final double nan = Double.NaN;
        final double inf = Double.POSITIVE_INFINITY;
        final double[] fractions = {-0.5, 0, 1, 1.5, nan, inf, -inf};
        final double[] displacements = {nan, inf, -inf, 5};
        final Class<IllegalArgumentException> illegal = IllegalArgumentException.class;
        List<BadEdit> rows = List.of(
                new BadEdit("insert on x", false, (g, v) -> g.jniInsertGridline(0, 1, v), fractions, illegal),
                new BadEdit("insert on z", false, (g, v) -> g.jniInsertGridline(2, 0, v), fractions, illegal),
                new BadEdit("shifted insert on y", true, (g, v) -> g.jniInsertGridline(1, 0, v), fractions,
                        illegal),
                new BadEdit("shifted insert on z", true, (g, v) -> g.jniInsertGridline(2, 1, v), fractions,
                        illegal),
                new BadEdit("thickness", true,
                        (g, v) -> ((GridShiftZ) g).setThickness(g.getCellById(1), v),
                        new double[] {-1, nan, inf, -inf}, illegal),
                // Column 1 stands 1e308 high: another 1e308 would pass the largest double.
                new BadEdit("thickness past the largest double", true,
                        (g, v) -> ((GridShiftZ) g).setThickness(g.getCellById(2), v),
                        new double[] {1e308}, illegal),
                new BadEdit("bottom", true, (g, v) -> ((GridShiftZ) g).setTop(g.getCellById(1), v),
                        new double[] {nan, inf, -inf}, illegal),
                new BadEdit("bottom lifting the top past the largest double", true,
                        (g, v) -> ((GridShiftZ) g).setTop(g.getCellById(2), v), new double[] {1e308},
                        illegal),
                new BadEdit("move on x", false, (g, v) -> assertEquals(1, g.jniMoveGridline(0, 1, v)),
                        displacements, null),
                new BadEdit("shifted move on z", true,
                        (g, v) -> assertEquals(1, g.jniMoveGridline(2, 1, v)), displacements, null));
        for (BadEdit row : rows) {
            for (double value : row.values) {
                final String what = row.name + " " + value;
                GridRect grid;
                if (row.shifted) {
                    GridShiftZ columns = new GridShiftZ();
                    // Two columns of two layers: (10: 2, 3) and (0: 1, 1e308).
                    columns.jniCreate(0, 0, new double[] {10, 0}, new double[] {1, 1}, new double[] {1},
                            new double[] {2, 1, 3, 1e308});
                    grid = columns;
                } else {
                    grid = new GridRect();
                    grid.jniCreate(0, 0, 0, new double[] {1, 2}, new double[] {1}, new double[] {1, 1});
                }
                natives.track(grid, GridRect::jniDestroy);
                final List<Double> before = shapeOf(grid);
                CellXYZ looked = grid.getCellByIndex(1, 0, 1);
                final double z = looked.getX3();
                CellIterator walk = grid.getCellIterator();
                Cell walked = walk.next();

                if (row.raises != null) {
                    final GridRect edited = grid;
                    assertThrows(row.raises, () -> row.edit.apply(edited, value), what);
                } else {
                    row.edit.apply(grid, value);
                }

                assertEquals(before, shapeOf(grid), what + ": the grid is unchanged");
                assertEquals(z, looked.getX3(), what + ": a cell held stays valid");
                assertEquals(1, walked.getId(), what);
                assertTrue(walk.hasNext(), what + ": an iterator held stays valid");
                assertEquals(2, walk.next().getId(), what);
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
