package vandrile;

import static vandrile.CallSequences.Kind.EXTRA;
import static vandrile.CallSequences.Kind.LIST;
import static vandrile.CallSequences.Kind.MODULE;
import static vandrile.CallSequences.Kind.NATIVE;
import static vandrile.CallSequences.Kind.REACT;
import static vandrile.CallSequences.Kind.RESMOD;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Kind.TETRAD_DOC;
import static vandrile.CallSequences.Kind.TOUGH_DOC;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.Life.STALE;
import static vandrile.CallSequences.Life.UNSURE;
import static vandrile.CallSequences.argLife;
import static vandrile.CallSequences.combine;
import static vandrile.CallSequences.expect;
import static vandrile.SequenceNatives.IAE;
import static vandrile.SequenceNatives.NPE;
import static vandrile.SequenceNatives.OUT;
import static vandrile.SequenceNatives.invoke;
import static vandrile.SequenceNatives.invokeNamed;

import java.io.IOException;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import vandrile.CallSequences.Life;
import vandrile.CallSequences.Obj;
import vandrile.core.ResMod;
import vandrile.gui.ProgressListener;
import vandrile.gui.TetradDoc;
import vandrile.gui.ToughDoc;
import vandrile.gui.VandrileDoc;
import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.ExtraCell;

/**
 * Operations on stored and written files and on the reservoir and topology models: a model
 * written to an object file and read back (the same box and faces), files mapped and unmapped,
 * the TETRAD and TOUGHREACT writers (to temporary files, deleted after), a model's faces added,
 * topology walks from any entity, modules of every class made, a mineral's mechanisms removed,
 * extra cells' ids, and the library's own natives.
 */
final class SequenceOpsModels {
    private final CallSequences s;
    private final Random r;
    private final SequenceNatives natives;

    private SequenceOpsModels(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
        natives = new SequenceNatives(sequence);
    }

    static void register(CallSequences s, SequenceOpsValues.Table table) {
        SequenceOpsModels ops = new SequenceOpsModels(s);
        table.op("objectFile", 2, ops::objectFile);
        table.op("mapFile", 1, ops::mapFile);
        table.op("tetradFiles", 1, ops::tetradFiles);
        table.op("reactFiles", 1, ops::reactFiles);
        table.op("removeAddMechs", 1, ops::removeAddMechs);
        table.op("addFaces", 1, ops::addFaces);
        table.op("topologyWalk", 6, ops::walk);
        table.op("newTopology", 1, ops::newTopology);
        table.op("newModuleOfAnyClass", 2, ops::makeModule);
        table.op("extraId", 1, ops::extraId);
        table.op("library", 1, ops::library);
        table.op("destroyConnection", 1, ops::destroyConnection);
        table.op("gridBounds", 2, ops::gridBounds);
    }

    /** A document's read of a fixture, half the time telling a listener how far it came. */
    static int read(Object doc, String path, Random r) {
        long[] last = {-1};
        ProgressListener listener = (done, total) -> {
            expect(done >= last[0] && done <= total, "progress " + done + " of " + total);
            last[0] = done;
        };
        boolean listen = r.nextBoolean();
        if (doc instanceof ToughDoc tough)
            return listen ? tough.readLegacyModel(path, listener) : tough.readLegacyModel(path);
        TetradDoc tetrad = (TetradDoc) doc;
        return listen ? tetrad.readLegacyModel(path, listener) : tetrad.readLegacyModel(path);
    }

    private Obj doc() {
        return s.pick(o -> o.kind == TOUGH_DOC || o.kind == TETRAD_DOC);
    }

    private static Path temp(String suffix) throws IOException {
        return Files.createTempFile("vandrile-seq", suffix);
    }

    /**
     * A model written as the root of an object file and read back: the copy has the same box and
     * meets the same faces, and is the answer's own.
     */
    void objectFile() {
        Obj m = s.pickMostlyLive(RESMOD);
        Obj d = doc();
        if (m == null || d == null) return;
        boolean listen = r.nextBoolean();
        ProgressListener listener = (done, total) -> {};
        ResMod[] copy = new ResMod[1];
        // The object-file natives do not use the document.
        Life life = combine(m.life, argLife(d));
        if (!s.call(d + ".writeNativeObject(" + m
                                    + "), then readNativeObject" + (listen ? " (listening)" : ""),
                    life, () -> {
                        VandrileDoc doc = (VandrileDoc) d.ref;
                        ResMod model = (ResMod) m.ref;
                        Path file = temp(".vdo");
                        try {
                            SequenceCoverage.hit(VandrileDoc.class, "writeNativeObject");
                            SequenceCoverage.hit(VandrileDoc.class, "readNativeObject");
                            if (listen)
                                doc.writeNativeObject(file.toString(), model, listener);
                            else
                                doc.writeNativeObject(file.toString(), model);
                            copy[0] = listen ? doc.readNativeObject(file.toString(), listener)
                                             : doc.readNativeObject(file.toString());
                            expect(copy[0] != null, "the file's root is a model");
                            SequenceRoundTrips.expectReadBack(
                                    model, copy[0], m.model.reshaped, 0.5, -10, 10);
                        } finally {
                            Files.deleteIfExists(file);
                        }
                    }, IAE, NPE)) {
            if (copy[0] != null) copy[0].jniDelete();
            return;
        }
        if (copy[0] != null) s.add(RESMOD, copy[0], null, true).model.reshaped = m.model.reshaped;
        // A file that is not an object file, and one that is missing, are refused.
        s.call(d + ".readNativeObject(a text file, a missing file)", combine(d.life, UNSURE),
                () -> {
                    VandrileDoc doc = (VandrileDoc) d.ref;
                    Path file = temp(".txt");
                    try {
                        Files.writeString(file, "not an object file\n");
                        refusedRead(doc, file);
                        Files.delete(file);
                        refusedRead(doc, file);
                    } finally {
                        Files.deleteIfExists(file);
                    }
                });
    }

    private static void refusedRead(VandrileDoc doc, Path file) throws IOException {
        try {
            ResMod read = doc.readNativeObject(file.toString());
            expect(read == null, "a model read from " + file.getFileName());
        } catch (IOException e) {
            // Refused, as it should be.
        }
    }

    /** A file mapped in each mode, read, written, unmapped; a buffer of another kind refused. */
    void mapFile() {
        Obj d = doc();
        if (d == null) return;
        int mode = r.nextInt(4);
        int size = r.nextInt(3) == 0 ? 0 : 1 + r.nextInt(5000);
        s.call(d + ".mapNativeBuffer(" + size + " bytes, mode " + mode + "), unmapBuffer",
                combine(d.life, UNSURE), () -> {
                    VandrileDoc doc = (VandrileDoc) d.ref;
                    Path file = temp(".bin");
                    try {
                        byte[] bytes = new byte[size];
                        for (int i = 0; i < size; ++i) bytes[i] = (byte) i;
                        Files.write(file, bytes);
                        SequenceCoverage.hit(VandrileDoc.class, "mapNativeBuffer");
                        SequenceCoverage.hit(VandrileDoc.class, "unmapBuffer");
                        ByteBuffer buffer = doc.mapNativeBuffer(file.toString(), mode);
                        expect(doc.unmapBuffer(ByteBuffer.allocateDirect(8)) == false,
                                "a buffer not mapped is not unmapped");
                        if (size == 0) {
                            expect(buffer == null, "an empty file is not mapped");
                            return;
                        }
                        expect(buffer != null && buffer.capacity() == size, "the whole file");
                        expect(buffer.get(size - 1) == (byte) (size - 1), "the file's bytes");
                        if (mode != 1) buffer.put(0, (byte) 77);
                        expect(doc.unmapBuffer(buffer), "the buffer unmaps");
                        expect(buffer.capacity() == 0, "an unmapped buffer is empty");
                        expect(!doc.unmapBuffer(buffer), "a buffer unmaps once");
                        byte first = Files.readAllBytes(file)[0];
                        expect(first == (mode == 2 ? 77 : 0), "the file after mode " + mode);
                    } finally {
                        Files.deleteIfExists(file);
                    }
                });
    }

    /** A writer of a file at a path. */
    private interface Writer {
        void write(String path) throws IOException;
    }

    /** Writes a temporary file, which must not be empty, and deletes it. */
    private static void writeTemporary(String suffix, Obj writer, Writer write)
            throws IOException {
        Path file = temp(suffix);
        try {
            write.write(file.toString());
            expect(Files.size(file) > 0, writer + " wrote something");
        } finally {
            Files.deleteIfExists(file);
        }
    }

    /** The TETRAD writers, to temporary files deleted after. */
    void tetradFiles() {
        Obj d = s.pick(TETRAD_DOC);
        if (d == null) return;
        boolean intersim = r.nextBoolean();
        s.call(d + (intersim ? ".writeIntersimFile" : ".writeTetradFile") + "(a temporary file)",
                d.life, () -> {
                    TetradDoc doc = (TetradDoc) d.ref;
                    SequenceCoverage.hit(TetradDoc.class,
                            intersim ? "writeIntersimFile" : "writeTetradFile");
                    writeTemporary(".dat", d, path -> {
                        if (intersim)
                            doc.writeIntersimFile(path);
                        else
                            doc.writeTetradFile(path);
                    });
                }, IOException.class);
    }

    /** The TOUGHREACT writers of a model for a document, to temporary files deleted after. */
    void reactFiles() {
        Obj t = s.pick(REACT);
        Obj d = r.nextBoolean() ? s.pick(TOUGH_DOC) : doc();
        if (t == null || d == null) return;
        boolean solute = d.kind == TOUGH_DOC && r.nextBoolean();
        Life life = combine(t.life, argLife(d));
        s.call(t + (solute ? ".writeSoluteFile" : ".writeChemicalFile") + "(a temporary file, " + d
                        + ")",
                life, () -> {
                    T2React model = (T2React) t.ref;
                    SequenceCoverage.hit(T2React.class,
                            solute ? "writeSoluteFile" : "writeChemicalFile");
                    writeTemporary(".inp", t, path -> {
                        if (solute)
                            model.writeSoluteFile(path, (ToughDoc) d.ref);
                        else
                            model.writeChemicalFile(path, (VandrileDoc) d.ref);
                    });
                }, IOException.class, IAE);
    }

    /**
     * A mineral's mechanisms removed: the lists read of them go, and so may any list of the
     * model the model cannot tell from them.
     */
    void removeAddMechs() {
        Obj t = s.pick(REACT);
        Obj mineral = s.pickMostlyLive(SET);
        if (t == null || mineral == null) return;
        Life life = combine(t.life, argLife(mineral));
        if (!s.call(t + ".removeAddMechs(" + mineral + ")", combine(life, UNSURE), () -> {
                SequenceCoverage.hit(T2React.class, "removeAddMechs");
                ((T2React) t.ref).removeAddMechs((vandrile.legacy.nmt.AttributeSet) mineral.ref);
            }, IAE))
            return;
        long handle = ((T2React) t.ref).d_peerObj;
        for (Obj o : new ArrayList<>(s.pool))
            if (o.kind == LIST && o.owner != null && o.owner.kind == REACT
                    && ((T2React) o.owner.ref).d_peerObj == handle)
                s.end(o, UNSURE);
    }

    /**
     * Faces added to a model as a plane or as triangles: the model's walks and iterators go with
     * the edit, its entities may.
     */
    void addFaces() {
        Obj m = s.pickMostlyLive(RESMOD);
        if (m == null) return;
        boolean plane = r.nextBoolean();
        double z = 0.1 + 0.8 * r.nextDouble();
        boolean outer = r.nextBoolean();
        int id = 10 + r.nextInt(90);
        boolean edge = r.nextInt(6) == 0;
        if (!s.call(m + ".addFace(" + id + (plane ? ", the plane z = " + z : ", two triangles")
                            + (edge ? ", edge values" : "") + ")",
                    m.life, () -> {
                        ResMod model = (ResMod) m.ref;
                        SequenceCoverage.hit(ResMod.class, "addFace");
                        SequenceCoverage.hit(ResMod.class, "faceIntersects");
                        model.faceIntersects(0, 0, 1, -z);
                        if (plane) {
                            model.addFace(id, 0, 0, edge ? 0 : 1, -z, outer);
                            return;
                        }
                        double[] points = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z};
                        int[] triangles = edge ? new int[] {0, 1, 7} : new int[] {0, 1, 2, 0, 2, 3};
                        model.addFace(id, points, triangles, outer);
                    }, IAE))
            return;
        s.reshaped(m);
    }

    /**
     * The iterator classes of the topology walks and what each starts from (the order of the
     * classes' jniInit overloads).
     */
    private static final String[][] ITERATORS = {{"LoopIterator", "Face"},
            {"ShellIterator", "Region"}, {"FaceIterator", "Disk", "Edge", "NmtModel", "Shell"},
            {"VertexIterator", "Loop", "NmtModel", "Shell"}, {"EdgeIterator", "Disk", "Loop",
                                                                      "NmtModel"},
            {"DiskIterator", "Vertex"}, {"RegionIterator", "NmtModel"}};

    /**
     * A walk from an entity or model of the pool: an iterator made on it, a few steps each
     * adding the current entity (a handle of its own), then reset or freed or kept for later.
     */
    void walk() {
        java.util.function.Predicate<Obj> topology =
                c -> c.ref.getClass().getPackageName().equals("quenvale.nmt")
                && !c.ref.getClass().getSimpleName().endsWith("Iterator");
        Obj live = r.nextInt(8) == 0 ? null : s.pick(c -> topology.test(c) && c.life == LIVE);
        Obj o = live != null ? live : s.pick(topology);
        if (o == null) return;
        List<String[]> ways = new ArrayList<>();
        for (String[] it : ITERATORS)
            for (int i = 1; i < it.length; ++i)
                if (it[i].equals(o.ref.getClass().getSimpleName())) ways.add(new String[] {it[0], it[i]});
        if (ways.isEmpty()) return;
        String[] way = ways.get(r.nextInt(ways.size()));
        Class<?> start = o.ref.getClass();
        Class<?> iterator;
        try {
            iterator = Class.forName("quenvale.nmt." + way[0]);
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        }
        String[] it = way;
        Object[] made = new Object[1];
        if (!s.call("new " + it[0] + " on " + o, o.life, () -> {
                made[0] = iterator.getConstructor().newInstance();
                invoke(iterator.getMethod("jniInit", start), made[0], o.ref);
            }))
            return;
        Obj walk = natives.handle(made[0], o);
        int steps = r.nextInt(8);
        Method current;
        Method valid;
        try {
            current = iterator.getMethod("getCurrent");
            valid = hasMethod(iterator, "hasNext") ? iterator.getMethod("hasNext")
                                                   : iterator.getMethod("isValid");
        } catch (NoSuchMethodException e) {
            throw new AssertionError(e);
        }
        for (int i = 0; i < steps; ++i) {
            Object[] at = new Object[1];
            if (!s.call(walk + " step", walk.life, () -> {
                    if (!(Boolean) invoke(valid, made[0])) return;
                    at[0] = invoke(current, made[0]);
                    invokeNamed(made[0], "next");
                }))
                return;
            if (at[0] == null) continue;
            Obj entity = natives.handle(at[0], walk);
            natives.callOn(entity);
            natives.callOn(entity);
        }
        natives.callOn(walk);
        if (r.nextInt(3) == 0) s.call(walk + ".reset()", walk.life, () -> invokeNamed(made[0], "reset"));
        if (r.nextBoolean() && s.call(walk + ".jniDelete()", walk.life,
                                       () -> invokeNamed(made[0], "jniDelete"))) {
            walk.javaOwned = false;
            walk.life = UNSURE;
        }
    }

    private static boolean hasMethod(Class<?> c, String name) {
        for (Method m : c.getMethods())
            if (m.getName().equals(name)) return true;
        return false;
    }

    /** A topology model of its own (its outer region alone). */
    void newTopology() {
        quenvale.nmt.NmtModel model = new quenvale.nmt.NmtModel();
        s.call("new NmtModel", LIVE, () -> invokeNamed(model, "jniInit"));
        s.add(NATIVE, model, null, true);
    }

    /** A module of any class, with its model made now and then. */
    void makeModule() {
        Class<?> type = SequenceOpsModules.MODULES[r.nextInt(SequenceOpsModules.MODULES.length)];
        Object[] made = new Object[1];
        s.call("new " + type.getSimpleName(), LIVE, () -> {
            made[0] = type.getConstructor().newInstance();
            invokeNamed(made[0], "create");
        });
        s.add(MODULE, made[0], null, true);
    }

    /** An extra cell Java owns given an id, which it reads back. */
    void extraId() {
        Obj e = s.pick(o -> o.kind == EXTRA && (o.javaOwned || o.life != LIVE));
        if (e == null) return;
        int id = r.nextInt(50) - 5;
        s.call(e + ".setId(" + id + "), getId()", e.life, () -> {
            ExtraCell cell = (ExtraCell) e.ref;
            SequenceCoverage.hit(ExtraCell.class, "setId");
            SequenceCoverage.hit(ExtraCell.class, "getId");
            cell.setId(id);
            expect(cell.getId() == id, e + "'s id");
        }, IAE);
    }

    /**
     * A grid's bounds are its outer gridlines, and a cell found by a 2-D look-up lies between the
     * gridlines around the point (a shifted-Z grid's columns have z of their own: x and y only).
     */
    void gridBounds() {
        Obj g = s.pickMostlyLive(CallSequences.Kind.GRID);
        if (g == null) return;
        double fx = r.nextDouble();
        double fy = r.nextDouble();
        s.call(g + "'s bounds, gridlines and a 2-D look-up at (" + fx + ", " + fy + ") of its box",
                g.life, () -> {
                    vandrile.legacy.grid.GridRect grid = (vandrile.legacy.grid.GridRect) g.ref;
                    boolean shifted = grid instanceof vandrile.legacy.grid.GridShiftZ;
                    double[] min = {grid.getMinX(), grid.getMinY(), grid.getMinZ()};
                    double[] max = {grid.getMaxX(), grid.getMaxY(), grid.getMaxZ()};
                    for (String name : new String[] {"getMinX", "getMinY", "getMinZ", "getMaxX",
                                 "getMaxY", "getMaxZ", "getNumGridlines", "getGridline"})
                        SequenceCoverage.hit(vandrile.legacy.grid.GridRect.class, name);
                    for (int axis = 0; axis < (shifted ? 2 : 3); ++axis) {
                        int n = grid.getNumGridlines(axis);
                        expect(min[axis] == grid.getGridline(axis, 0), g + "'s least gridline");
                        expect(max[axis] == grid.getGridline(axis, n - 1),
                                g + "'s greatest gridline");
                    }
                    double x = min[0] + fx * (max[0] - min[0]);
                    double y = min[1] + fy * (max[1] - min[1]);
                    SequenceCoverage.hit(vandrile.legacy.grid.GridRect.class, "getCellBy2DPos");
                    vandrile.legacy.grid.CellXYZ cell = grid.getCellBy2DPos(x, y, 0);
                    if (cell == null) return;
                    SequenceCoverage.hit(vandrile.legacy.grid.CellXYZ.class, "getDX");
                    SequenceCoverage.hit(vandrile.legacy.grid.Cell.class, "getX1");
                    double half = cell.getDX() / 2;
                    expect(cell.getX1() - half <= x + 1e-9 && x <= cell.getX1() + half + 1e-9,
                            g + "'s cell at x " + x + " spans it");
                }, OUT);
    }

    /** A connection Java owns destroyed (a view's destroy frees nothing). */
    void destroyConnection() {
        Obj c = s.pick(CallSequences.Kind.CONNECTION);
        if (c == null) return;
        vandrile.legacy.grid.ConnectionEx connection = (vandrile.legacy.grid.ConnectionEx) c.ref;
        Life life = c.javaOwned ? (c.life == STALE ? UNSURE : c.life) : argLife(c);
        if (s.call(c + ".jniDestroy()", life, () -> {
                SequenceCoverage.hit(vandrile.legacy.grid.ConnectionEx.class, "jniDestroy");
                connection.jniDestroy();
            }, IAE, java.lang.IllegalStateException.class) && c.javaOwned)
            s.freed(c);
    }

    /** The library's counts and log level: a name it does not know changes nothing. */
    void library() {
        s.call("NativeLibrary's counts and log level", LIVE, () -> {
            Class<?> library = Class.forName("vandrile.core.NativeLibrary");
            for (String name : new String[] {"loadCount", "unloadCount", "servicesAtLoad",
                         "serviceCount"}) {
                Method m = library.getDeclaredMethod(name);
                m.setAccessible(true);
                invoke(m, null);
            }
            Method level = library.getMethod("setLogLevel", String.class);
            expect(!(Boolean) invoke(level, null, "no such level"), "an unknown level");
            String wanted = System.getenv("VANDRILE_LOG_LEVEL");
            expect((Boolean) invoke(level, null, wanted == null ? "warning" : wanted),
                    "the level the library started with");
        });
    }
}
