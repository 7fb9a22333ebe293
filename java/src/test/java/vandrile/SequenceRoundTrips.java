package vandrile;

import static vandrile.CallSequences.Kind.EXTRA;
import static vandrile.CallSequences.Kind.GRID;
import static vandrile.CallSequences.Kind.RESMOD;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Kind.TOUGH_DOC;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.expect;
import static vandrile.CallSequences.expectX;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import quenvale.nmt.Face;
import vandrile.CallSequences.Obj;
import vandrile.SequenceRecords.SetSpec;
import vandrile.core.ResMod;
import vandrile.gui.ToughDoc;
import vandrile.gui.VandrileDoc;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.grid.Cell;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.grid.GridShiftZ;
import vandrile.legacy.nmt.AttributeSet;

/**
 * Operations of a call sequence that store what it made and read it back: reservoir models
 * written with {@code writeNativeObject} and read with {@code readNativeObject}, and TOUGH
 * document records written from the sequence's sets and grids by the tests' own writer
 * ({@link SequenceRecords}) and read into a new document, whose values must read as written, then
 * edited, and left to the sequence (which deletes it sooner or later). And, in the two-thread mode,
 * the set both threads give their sets as parent.
 */
final class SequenceRoundTrips {
    /**
     * The records that store an extra cell's set as a grid cell's own set or material layer: left
     * out, no record does (records still store one cell's set as another's layer or own set).
     */
    static final String SHARED_EXTRA_CELL_SETS = "recordExtraCellSetShared";

    /**
     * The records that store one cell's own set as another cell's own set or material layer:
     * left out, no record does.
     */
    static final String SHARED_CELL_SETS = "recordCellSetShared";

    /**
     * The round trips of a document's model (whose regions and globals hold sets and values read
     * from the document): left out, only models Java made go through object files.
     */
    static final String DOCUMENT_MODELS = "modelRoundTripOfDocument";

    private final CallSequences s;
    private final Random r;

    SequenceRoundTrips(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
    }

    /** The operations, for the table of {@link SequenceOps}. */
    interface Table {
        void op(String name, int weight, Runnable run);
    }

    void addTo(Table table) {
        table.op("modelRoundTrip", 1, this::modelRoundTrip);
        table.op("recordRoundTrip", 1, () -> recordRoundTrip(!s.without.contains(SHARED_EXTRA_CELL_SETS),
                                !s.without.contains(SHARED_CELL_SETS)));
        table.op("parentShared", 2, this::parentShared);
    }

    // The set two threads share
    // ----------------------------------------------------------------------

    /** A set made before the threads start, which neither changes: its X and P. */
    record Shared(AttributeSet set, double x, double p) {}

    static Shared sharedParent() {
        AttributeSet set = new AttributeSet();
        set.create();
        set.addAttribute("X", 12.5);
        set.addAttribute("P", 7.25);
        return new Shared(set, 12.5, 7.25);
    }

    static void freeShared(Shared shared) { shared.set.destroy(); }

    /** A set of the sequence given the shared set as parent; its P then reads the shared one's. */
    private void parentShared() {
        Obj parent = null;
        for (Obj o : s.pool)
            if (o.frozen && o.life == LIVE)
                parent = o;
        Obj child =
                s.pick(c -> c.kind == SET && c.known && c.javaOwned && !c.usedAsParent && !c.mayAlias);
        if (parent == null || child == null)
            return;
        Obj given = parent;
        if (!s.call(child + ".setParent(" + given + ") (the set the threads share)", child.life,
                        () -> ((AttributeSet) child.ref).setParent((AttributeSet) given.ref)))
            return;
        child.parent = given;
        child.parentKnown = true;
        Double p = CallSequences.expectedP(child);
        s.call(child + ".getDouble(P) through the shared parent", child.life,
                () -> expectX(p, ((AttributeSet) child.ref).getDouble("P"), child + "'s P"));
    }

    // Models in object files
    // -------------------------------------------------------------------------

    private Path file(String suffix) {
        try {
            Path path = Files.createTempFile("vandrile-sequence-", suffix);
            path.toFile().deleteOnExit();
            return path;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /**
     * The faces the segment from (x, 0.5, z0) to (x, 0.5, z1) meets, each as its distance, its
     * side and its user ids, in the order the model answers them; their handles are freed at once.
     */
    private static List<String> hits(ResMod model, double x, double z0, double z1) {
        SequenceCoverage.hit(ResMod.class, "pickFaces");
        SequenceCoverage.hit(Face.class, "getIds");
        SequenceCoverage.hit(Face.class, "jniDelete");
        Object[] found = model.pickFaces(x, 0.5, z0, x, 0.5, z1);
        double[] distances = (double[]) found[0];
        Face[] faces = (Face[]) found[1];
        int[] sides = (int[]) found[2];
        List<String> hits = new ArrayList<>();
        for (int i = 0; i < faces.length; ++i) {
            hits.add(distances[i] + " side " + sides[i] + " ids " + Arrays.toString(faces[i].getIds()));
            faces[i].jniDelete();
        }
        return hits;
    }

    /**
     * A model read back from an object file answers as the model written: the same box, and the
     * same faces met by a segment through x, in the same order. A model whose faces Java added or
     * removed (reshaped) may answer them in another order, and where a removal dissolved its outer
     * region it has no box, while the model read back has one again (docs/testing.md, "Stored
     * round trips").
     */
    static void expectReadBack(ResMod written, ResMod read, boolean reshaped, double x, double z0,
            double z1) {
        SequenceCoverage.hit(ResMod.class, "getBounds");
        double[] box = new double[6];
        double[] readBox = new double[6];
        written.getBounds(box);
        read.getBounds(readBox);
        boolean noBox = box[0] > box[3];
        expect(Arrays.equals(box, readBox) || reshaped && noBox,
                "the box read back " + Arrays.toString(readBox) + ", written " + Arrays.toString(box));
        List<String> hits = hits(written, x, z0, z1);
        List<String> readHits = hits(read, x, z0, z1);
        if (reshaped) {
            Collections.sort(hits);
            Collections.sort(readHits);
        }
        expect(hits.equals(readHits),
                "the faces a segment meets in the model read back " + readHits + ", written " + hits);
    }

    private void modelRoundTrip() {
        boolean documents = !s.without.contains(DOCUMENT_MODELS);
        Obj m = s.pick(o -> o.kind == RESMOD && (documents || o.owner == null));
        if (m == null)
            return;
        Path path = file(".vbin");
        ResMod[] read = new ResMod[1];
        double x = 0.1 + 0.8 * r.nextDouble();
        boolean done = s.call(m + " written and read back (" + path.getFileName() + ")", m.life, () -> {
            ResMod model = (ResMod) m.ref;
            VandrileDoc files = new VandrileDoc();
            files.writeNativeObject(path.toString(), model);
            read[0] = files.readNativeObject(path.toString());
            expect(read[0] != null, "the file holds a model");
            expectReadBack(model, read[0], m.model.reshaped, x, -1, 2);
        });
        deleteQuietly(path);
        if (read[0] != null) {
            if (done) {
                s.add(RESMOD, read[0], null, true).model.reshaped = m.model.reshaped;
            } else {
                read[0].jniDelete();
            }
        }
    }

    private static void deleteQuietly(Path path) {
        try {
            Files.deleteIfExists(path);
        } catch (IOException e) {
            // A temporary file the VM's exit deletes.
        }
    }

    // Document records
    // ---------------------------------------------------------------------------

    /** X and P of a live set Java made (values the sequence wrote), or of none. */
    private Double[] values() {
        Obj o = s.pick(c -> c.kind == SET && c.known && c.life == LIVE && !c.mayAlias);
        double fallback = 0.25 * r.nextInt(4000);
        if (o == null)
            return new Double[] {fallback, null};
        return new Double[] {o.x != null ? o.x : fallback, o.p};
    }

    /** The gridlines of a live rectilinear grid of the sequence (at most 64 cells), or 2 x 2 x 2. */
    private double[][] gridlines() {
        Obj g = s.pick(c -> c.kind == GRID && c.life == LIVE && !(c.ref instanceof GridShiftZ));
        double[][] lines = {{0, 4, 10}, {0, 5, 10}, {-30, -20, 0}};
        if (g == null)
            return lines;
        double[][] read = new double[3][];
        if (!s.call(g + "'s gridlines for a record", g.life, () -> {
                    GridRect grid = (GridRect) g.ref;
                    for (int axis = 0; axis < 3; ++axis) {
                        read[axis] = new double[grid.getNumGridlines(axis)];
                        for (int k = 0; k < read[axis].length; ++k) read[axis][k] = grid.getGridline(axis, k);
                    }
                }))
            return lines;
        int cells = 1;
        for (double[] axis : read) cells *= Math.max(0, axis.length - 1);
        return cells >= 1 && cells <= 64 ? read : lines;
    }

    /** The X a set of the record reads, through its parents. */
    private static Double xOf(SequenceRecords.Doc doc, String name) {
        for (SetSpec at = doc.sets.get(name); at != null; at = doc.sets.get(at.parent()))
            if (at.x() != null)
                return at.x();
        return null;
    }

    private static Double pOf(SequenceRecords.Doc doc, String name) {
        for (SetSpec at = doc.sets.get(name); at != null; at = doc.sets.get(at.parent()))
            if (at.p() != null)
                return at.p();
        return null;
    }

    /** A record from the sequence's state: its sets' values, a grid's gridlines, its extra cells. */
    private SequenceRecords.Doc record(
            boolean shareExtras, boolean shareCells, String[] shared) {
        SequenceRecords.Doc doc = new SequenceRecords.Doc();
        int materials = 1 + r.nextInt(2);
        for (int k = 1; k <= materials; ++k) {
            Double[] v = values();
            doc.materials.add("rock" + k);
            doc.sets.put("rock" + k, new SetSpec("", v[0], v[1], ""));
        }
        doc.sets.put("globals", new SetSpec("", null, null, ""));
        doc.lines = gridlines();
        int cells = doc.cells();
        for (int id = 1; id <= cells; ++id) {
            String name = "cellset" + id;
            String parent = "rock" + (1 + r.nextInt(materials));
            String layer = "";
            if (r.nextInt(4) == 0) {
                layer = "layer" + id;
                doc.sets.put(layer, new SetSpec("", values()[0], null, ""));
            }
            Double[] v = r.nextBoolean() ? values() : new Double[] {null, null};
            doc.sets.put(name, new SetSpec(parent, v[0], v[1], layer));
            doc.cellSets.add(name);
        }
        int extras = 0;
        for (Obj o : s.pool)
            if (o.kind == EXTRA && o.life == LIVE)
                ++extras;
        extras = Math.min(2, extras) + (r.nextInt(3) == 0 ? 1 : 0);
        for (int e = 0; e < extras; ++e) {
            String name = "extraset" + e;
            doc.sets.put(name, new SetSpec("globals", values()[0], null, ""));
            doc.extraSets.add(name);
        }
        doc.connectedCell = r.nextInt(cells + 1);
        // Now and then one set under two holders, as a record may store it.
        int way = r.nextInt(4);
        if (way < 2 ? !shareExtras : !shareCells) return doc;
        if (extras > 0 && way == 0) {
            // Cell 1's own set is the extra cell's.
            doc.cellSets.set(0, doc.extraSets.get(0));
            shared[0] = "cell 1's own set is extra cell " + (cells + 1) + "'s";
        } else if (extras > 0 && way == 1) {
            SetSpec first = doc.sets.get("cellset1");
            doc.sets.put(
                    "cellset1", new SetSpec(first.parent(), first.x(), first.p(), doc.extraSets.get(0)));
            shared[0] = "cell 1's material layer is extra cell " + (cells + 1) + "'s set";
        } else if (cells > 1 && way == 2) {
            doc.cellSets.set(1, doc.cellSets.get(0));
            shared[0] = "cells 1 and 2 hold one set as their own";
        } else if (cells > 1 && way == 3) {
            SetSpec first = doc.sets.get("cellset1");
            doc.sets.put(
                    "cellset1", new SetSpec(first.parent(), first.x(), first.p(), doc.cellSets.get(1)));
            shared[0] = "cell 1's material layer is cell 2's own set";
        }
        return doc;
    }

    /**
     * A record of the sequence's state read into a new document: what it reads is what was
     * written; then a cell is given a set of Java's, and what the extra cells hold reads as
     * written still. A record that stores a set under two holders may be refused (its read answers
     * an error); read, it must read the same. The document then joins the sequence, or goes.
     */
    private void recordRoundTrip(boolean shareExtras, boolean shareCells) {
        String[] shared = {null};
        SequenceRecords.Doc record = record(shareExtras, shareCells, shared);
        Path path = file(".txt");
        try {
            Files.writeString(path, SequenceRecords.document(record).text(), StandardCharsets.US_ASCII);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        ToughDoc doc = new ToughDoc();
        int cells = record.cells();
        String what = "a record of " + cells + " cells, " + record.materials.size() + " materials, "
                + record.extraSets.size() + " extra cells"
                + (shared[0] == null ? "" : " (" + shared[0] + ")");
        s.call("new ToughDoc reading " + what, LIVE, doc::jniInit);
        Obj d = s.add(TOUGH_DOC, doc, null, true);
        d.docGrid = new Object();
        d.same = new Object();
        int[] answer = {0};
        s.call(d + " read back and checked", LIVE, () -> {
            answer[0] = doc.readLegacyModel(path.toString());
            if (shared[0] != null && answer[0] != 0)
                return;
            expect(answer[0] == 0, "the record reads (answer " + answer[0] + ")");
            check(doc, record);
            // A cell given a set of Java's: the set it held goes, and nothing else.
            int id = shared[0] != null || r.nextBoolean() ? 1 : 1 + r.nextInt(cells);
            AttributeSet given = new AttributeSet();
            given.create();
            double x = 0.25 * r.nextInt(4000);
            given.addAttribute("X", x);
            Cell cell = doc.getLegacyGrid().getCellById(id);
            try {
                cell.setAttributes(given);
            } catch (RuntimeException e) {
                given.destroy();
                throw e;
            }
            expectX(x, cell.getAttributes().getDouble("X"), "cell " + id + "'s X, given");
            checkCells(doc, record, id);
            checkExtras(doc, record);
        });
        deleteQuietly(path);
        if (answer[0] != 0 || r.nextBoolean()) {
            if (s.call(d + ".jniDelete()", LIVE, doc::jniDelete))
                s.freed(d);
        }
    }

    private static void check(ToughDoc doc, SequenceRecords.Doc record) {
        checkCells(doc, record, 0);
        checkExtras(doc, record);
    }

    /** Every cell but the one of id edited reads what the record holds. */
    private static void checkCells(ToughDoc doc, SequenceRecords.Doc record, int edited) {
        GridRect grid = doc.getLegacyGrid();
        expect(grid != null && grid.getNumCells() == record.cells(), "the record's cells read");
        for (int id = 1; id <= record.cells(); ++id) {
            if (id == edited) continue;
            String name = record.cellSets.get(id - 1);
            AttributeSet set = grid.getCellById(id).getAttributes();
            expect(set != null, "cell " + id + " has a set");
            expectX(xOf(record, name), set.getDouble("X"), "cell " + id + "'s X");
            expectX(pOf(record, name), set.getDouble("P"), "cell " + id + "'s P");
            String layer = record.sets.get(name).layer();
            if (!layer.isEmpty()) {
                AttributeSet read = ToughConstants.getMaterial(set);
                expect(read != null, "cell " + id + " holds its material layer");
                expectX(xOf(record, layer), read.getDouble("X"), "cell " + id + "'s layer's X");
            }
        }
    }

    private static void checkExtras(ToughDoc doc, SequenceRecords.Doc record) {
        expect(
                doc.getLegacyExtraCellCount() == record.extraSets.size(), "the record's extra cells read");
        for (int e = 0; e < record.extraSets.size(); ++e) {
            int id = record.cells() + 1 + e;
            ExtraCell extra = doc.getLegacyExtraCell(id);
            expect(extra != null, "extra cell " + id + " reads");
            AttributeSet set = extra.getAttributes();
            expect(set.toMap() != null, "extra cell " + id + "'s set maps");
            expectX(
                    xOf(record, record.extraSets.get(e)), set.getDouble("X"), "extra cell " + id + "'s X");
        }
    }
}
