package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import quenvale.nmt.Disk;
import quenvale.nmt.DiskIterator;
import quenvale.nmt.Edge;
import quenvale.nmt.EdgeIterator;
import quenvale.nmt.Face;
import quenvale.nmt.FaceIterator;
import quenvale.nmt.Loop;
import quenvale.nmt.LoopIterator;
import quenvale.nmt.ModelTestSupport;
import quenvale.nmt.NmtModel;
import quenvale.nmt.Region;
import quenvale.nmt.RegionIterator;
import quenvale.nmt.Shell;
import quenvale.nmt.ShellIterator;
import quenvale.nmt.Vertex;
import quenvale.nmt.VertexIterator;
import vandrile.gui.TetradDoc;
import vandrile.gui.ToughDoc;
import vandrile.gui.VandrileDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.Cell;
import vandrile.legacy.grid.CellIterator;
import vandrile.legacy.grid.CellXYZ;
import vandrile.legacy.grid.ConnectionEx;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.grid.GridShiftZ;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;

/**
 * Every Java class with natives holds a handle in its public d_peerObj, which anything may write
 * (reflection, a copying library). A handle of a native object of another kind, copied in or made
 * by shifting or flipping a bit of a live handle, is refused with IllegalStateException before
 * any native reads it as the wrong type, and its object is left as it was; the sanitizer build
 * would show a wrong read. Classes that read one native type (the value classes, the modules,
 * the documents, the grids, the cells) share a kind: one of them reads the other's object as the
 * object it is.
 */
class HandleKindsTest {
    @RegisterExtension
    final NativeFixture natives = new NativeFixture("vandrile_nmt_testsupport");

    private interface Use {
        void run(Object object) throws Throwable;
    }

    /**
     * A live object of a class, the kind its class shares, and a native call that reads it; one
     * not `own` only refers to another class's object (it is tried as a class, not as a handle).
     */
    private record Sample(String name, String kind, Object object, Use use, boolean own) {}

    private final List<Sample> samples = new ArrayList<>();

    private void add(String kind, Object object, Use use) {
        samples.add(new Sample(object.getClass().getSimpleName(), kind, object, use, true));
    }

    private static Object newObject(Class<?> type) {
        try {
            var constructor = type.getDeclaredConstructor();
            constructor.setAccessible(true);
            return constructor.newInstance();
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static long handleOf(Object object) {
        try {
            return object.getClass().getField("d_peerObj").getLong(object);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static void setHandle(Object object, long handle) {
        try {
            object.getClass().getField("d_peerObj").setLong(object, handle);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    /** One live object of every class with natives that holds a handle. */
    private void makeSamples() throws Exception {
        AttributeSet set = natives.track(new AttributeSet(), AttributeSet::destroy);
        set.create();
        add("set", set, o -> ((AttributeSet) o).beginMod());

        GridRect rect = natives.track(new GridRect(), GridRect::jniDestroy);
        rect.jniCreate(0, 0, 0, new double[] {1, 1}, new double[] {1}, new double[] {1, 1});
        add("grid", rect, o -> ((GridRect) o).getNumCells());
        GridShiftZ shifted = natives.track(new GridShiftZ(), GridShiftZ::jniDestroy);
        shifted.jniCreate(0, 0, new double[] {0}, new double[] {1}, new double[] {1},
                new double[] {1, 1});
        add("grid", shifted, o -> ((GridShiftZ) o).getGridType());
        add("cell", rect.getCellByIndex(1, 0, 0), o -> ((CellXYZ) o).getDX());
        CellIterator walk = rect.getCellIterator();
        add("cell", walk.next(), o -> ((Cell) o).getId());
        add("walk", walk, o -> ((CellIterator) o).hasNext());
        ExtraCell extra = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
        extra.jniCreate(set);
        add("cell", extra, o -> ((ExtraCell) o).getConnectionCount());
        ConnectionEx connection = natives.track(new ConnectionEx(), ConnectionEx::jniDestroy);
        connection.jniCreate();
        add("connection", connection, o -> ((ConnectionEx) o).getArea());

        PolyFunc poly = natives.track(new PolyFunc(), PolyFunc::delete);
        poly.create();
        add("polynomial", poly, o -> ((PolyFunc) o).getSize());
        for (String name : List.of("ValueConst", "ValueLinear2D", "ValueLinear3D", "ValueTable1D",
                     "ValueContour3D")) {
            Object value = newObject(type("vandrile.legacy.value." + name));
            call(value, "create");
            natives.track(value, v -> call(v, "delete"));
            add("value", value, v -> call(v, "getOffset"));
        }
        // A contour's objects come from a stack's layers only: one that refers to a value.
        Object contour = newObject(type("vandrile.legacy.value.ValueContour2D"));
        setHandle(contour, handleOf(samples.get(samples.size() - 1).object));
        samples.add(new Sample("ValueContour2D", "value", contour, v -> call(v, "getPointVals"),
                false));
        for (String name : List.of("EOS1", "EOS2", "EOS3", "EOS4", "EOS5", "EOS7", "EOS7R", "EOS9",
                     "EWASG", "ECO2", "ECO2N", "HYDRATE", "T2VOC", "TMVOC")) {
            AbstractEOS module = (AbstractEOS) newObject(type("vandrile.legacy.eos." + name));
            call(module, "create");
            natives.track(module, m -> call(m, "delete"));
            add("module", module, m -> ((AbstractEOS) m).getNK());
        }
        EOS1 water = (EOS1) samples.stream()
                .filter(s -> s.object instanceof EOS1).findFirst().orElseThrow().object;
        water.createT2React();
        T2React react = water.getT2React();
        add("reactive model", react, o -> ((T2React) o).getGlobals());
        add("list", react.getZones(0), o -> ((AttrVector) o).size());

        ToughDoc tough = natives.peer(new ToughDoc());
        tough.jniInit();
        add("document", tough, o -> ((ToughDoc) o).getLegacyExtraCellCount());
        TetradDoc tetrad = natives.peer(new TetradDoc());
        tetrad.jniInit();
        add("document", tetrad, o -> ((VandrileDoc) o).getLegacyMaterialIterator().jniDelete());
        MaterialIterator materials = natives.peer(tough.getLegacyMaterialIterator());
        add("material iterator", materials, o -> ((MaterialIterator) o).getCount());
        ResMod resMod = natives.peer(new ResMod());
        resMod.jniInit();
        add("reservoir model", resMod, o -> ((ResMod) o).getBounds(new double[6]));

        NmtModel model = natives.peer(new NmtModel());
        model.jniInit();
        ModelTestSupport.buildBox(model, 1.0);
        add("topology model", model, o -> ((NmtModel) o).findRegionId(0.5, 0.5, 0.5));
        Region region = natives.peer(model.getOuterRegion());
        add("region", region, o -> ((Region) o).id());
        RegionIterator regions = natives.peer(new RegionIterator());
        regions.jniInit(model);
        add("region iterator", regions, o -> ((RegionIterator) o).isValid());
        ShellIterator shells = natives.peer(new ShellIterator());
        shells.jniInit(region);
        add("shell iterator", shells, o -> ((ShellIterator) o).hasNext());
        Shell shell = natives.peer(shells.getCurrent());
        add("shell", shell, o -> natives.peer(new FaceIterator()).jniInit((Shell) o));
        FaceIterator faces = natives.peer(new FaceIterator());
        faces.jniInit(model);
        add("face iterator", faces, o -> ((FaceIterator) o).isValid());
        Face face = natives.peer(faces.getCurrent());
        add("face", face, o -> ((Face) o).id());
        LoopIterator loops = natives.peer(new LoopIterator());
        loops.jniInit(face);
        add("loop iterator", loops, o -> ((LoopIterator) o).hasNext());
        Loop loop = natives.peer(loops.getCurrent());
        add("loop", loop, o -> natives.peer(new EdgeIterator()).jniInit((Loop) o));
        EdgeIterator edges = natives.peer(new EdgeIterator());
        edges.jniInit(model);
        add("edge iterator", edges, o -> ((EdgeIterator) o).isValid());
        add("edge", natives.peer(edges.getCurrent()), o -> ((Edge) o).id());
        VertexIterator vertices = natives.peer(new VertexIterator());
        vertices.jniInit(model);
        add("vertex iterator", vertices, o -> ((VertexIterator) o).isValid());
        Vertex vertex = natives.peer(vertices.getCurrent());
        add("vertex", vertex, o -> ((Vertex) o).getX());
        DiskIterator disks = natives.peer(new DiskIterator());
        disks.jniInit(vertex);
        add("disk iterator", disks, o -> ((DiskIterator) o).hasNext());
        add("disk", natives.peer(disks.getCurrent()),
                o -> natives.peer(new EdgeIterator()).jniInit((Disk) o));
    }

    private static Class<?> type(String name) {
        try {
            return Class.forName(name);
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        }
    }

    private static void call(Object object, String method) throws Exception {
        try {
            object.getClass().getMethod(method).invoke(object);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof Exception cause) throw cause;
            throw (Error) e.getCause();
        }
    }

    /** The delete native of an object's class, by the names the classes use. */
    private static void delete(Object object) throws Exception {
        for (String name : List.of("jniDelete", "jniDestroy", "delete", "destroy")) {
            try {
                object.getClass().getMethod(name);
            } catch (NoSuchMethodException e) {
                continue;
            }
            call(object, name);
            return;
        }
    }

    private static int live(long handle) {
        return HandleTestSupport.liveHandles(new long[] {handle});
    }

    private void checkEverySampleWorks() throws Throwable {
        for (Sample sample : samples) {
            if (!sample.own) continue;
            assertEquals(1, live(handleOf(sample.object)), sample.name);
            sample.use.run(sample.object);
        }
    }

    /**
     * Each class, given the handle of one object of every other kind (in a new object of its
     * class), refuses it with IllegalStateException; its delete frees nothing that is not its own.
     */
    @Test
    void aHandleOfAnotherKindIsRefusedByEveryClass() throws Throwable {
        HandleTestSupport.load();
        makeSamples();
        checkEverySampleWorks();
        Map<String, Sample> oneOfEachKind = new LinkedHashMap<>();
        for (Sample sample : samples) oneOfEachKind.putIfAbsent(sample.kind, sample);
        for (Sample target : samples) {
            for (Sample source : oneOfEachKind.values()) {
                if (source.kind.equals(target.kind)) continue;
                Object copy = newObject(target.object.getClass());
                long handle = handleOf(source.object);
                setHandle(copy, handle);
                String what = target.name + " given the handle of a " + source.name;
                assertThrows(IllegalStateException.class, () -> target.use.run(copy), what);
                try {
                    delete(copy);
                } catch (IllegalStateException refused) {
                    // The topology classes' deletes refuse it; the others own nothing there.
                }
                assertEquals(1, live(handle), what + ": its delete frees nothing");
            }
        }
        checkEverySampleWorks();
    }

    /**
     * A live handle moved by a few slots, or with one bit flipped, names nothing: the check it
     * carries does not match the slot it lands on, so it is refused before it is read (an element
     * handle moved onto another grid's element entry only by chance of the epochs, which is not
     * asserted). Every call refuses it or reads an object of its own kind, and every object stays
     * as it was.
     */
    @Test
    void shiftedAndBitFlippedHandlesNameNothing() throws Throwable {
        HandleTestSupport.load();
        makeSamples();
        for (Sample sample : samples) {
            if (!sample.own) continue;
            long handle = handleOf(sample.object);
            boolean element = handle < 0;
            List<Long> changed = new ArrayList<>();
            List<Long> checked = new ArrayList<>();
            for (long step = -4; step <= 4; ++step) {
                if (step == 0) continue;
                changed.add(handle + step);
                if (!element) checked.add(handle + step);
            }
            for (int bit = 0; bit < 64; ++bit) {
                long other = handle ^ (1L << bit);
                changed.add(other);
                // A slot's handle in every bit below the tag; an element handle in its element
                // and epoch bits, which leave it on its own entry.
                if (element ? bit >= 24 && bit < 63 : bit < 63) checked.add(other);
            }
            for (long other : checked)
                assertEquals(0, live(other), sample.name + " with handle " + Long.toHexString(other));
            for (long other : changed) {
                Object copy = newObject(sample.object.getClass());
                setHandle(copy, other);
                try {
                    sample.use.run(copy);
                } catch (IllegalStateException refused) {
                    // stale, or live and of another kind
                } catch (Throwable e) {
                    fail(sample.name + " with handle " + Long.toHexString(other) + ": " + e);
                }
            }
        }
        checkEverySampleWorks();
    }

    /**
     * A cell's handle names its grid's element entry and the cell's position, with a check of
     * both: a handle forged for another position, past every grid's cells (2^31 - 1), just past
     * the last cell or of another cell, is refused.
     */
    @Test
    void aCellHandleForgedForAnotherPositionIsRefused() throws Throwable {
        HandleTestSupport.load();
        GridRect grid = natives.track(new GridRect(), GridRect::jniDestroy);
        grid.jniCreate(0, 0, 0, new double[] {1, 1}, new double[] {1}, new double[] {1});
        CellXYZ first = grid.getCellById(1);
        long handle = first.d_peerObj;
        assertTrue(handle < 0, "a grid's cell holds an element handle (bit 63)");
        long elementBits = ((1L << 31) - 1) << 24;
        for (long position : new long[] {(1L << 31) - 1, (1L << 31) - 2, 2, 3, 1}) {
            CellXYZ forged = new CellXYZ();
            forged.d_peerObj = (handle & ~elementBits) | (position << 24);
            assertThrows(IllegalStateException.class, forged::getId, "position " + position);
            assertThrows(IllegalStateException.class, forged::getDX, "position " + position);
        }
        assertEquals(2, grid.getCellById(2).getId());
        assertEquals(1, first.getId());
    }
}
