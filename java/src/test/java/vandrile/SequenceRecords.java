package vandrile;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The call-sequence test's own writer of stored TOUGH documents, value by value from the
 * object-file layout (as tests/tough/SpelledDocuments.h spells the older records in C++), so that
 * what the library reads back is checked against the layout and not against its own writer.
 *
 * <p>A file ({@link #text()}) is the header, the values in the order written, the object table (an
 * object's index at its first reference; a top-level reference is followed by the bodies of every
 * object it indexed) and the trailer that names each object's class. {@link #document} lays out a
 * document record of version 1005 (materials, a model, a rectilinear grid, an EOS1 module, extra
 * cells) from a {@link Doc}.
 */
final class SequenceRecords {
    /** An object's body, written where the table first reaches it. */
    interface Body {
        void write(SequenceRecords f);
    }

    private record Declared(String key, Body body) {}

    private final Map<String, Declared> objects = new HashMap<>();
    private final List<String> table = new ArrayList<>();
    private final Set<Integer> done = new HashSet<>();
    private final StringBuilder data = new StringBuilder();
    private int cursor;
    private int depth;
    private int texts;

    void object(String name, String key, Body body) { objects.put(name, new Declared(key, body)); }

    void i(int value) { data.append(value).append('\n'); }

    void d(double value) {
        if (value == Math.rint(value) && Math.abs(value) < 1e15)
            data.append((long) value).append('\n');
        else
            data.append(value).append('\n');
    }

    /** A reference: the index (-1 for ""); at the top level the bodies it indexed follow. */
    void ref(String name) {
        if (name.isEmpty()) {
            i(-1);
            return;
        }
        i(indexOf(name));
        if (depth == 0) {
            ++depth;
            drain();
            --depth;
        }
    }

    /** A string member in place: the form marker, then a new text buffer's body at once. */
    void str(String text) {
        i(-1);
        String name = "$text" + texts++;
        objects.put(name, new Declared("class StringBuffer", null));
        int index = indexOf(name);
        done.add(index);
        i(index);
        i(0);
        i(1);
        i(text.length());
        data.append(text).append('\n');
    }

    void point(double x, double y, double z) {
        d(x);
        d(y);
        d(z);
    }

    /** The file's text form. */
    String text() {
        List<String> keys = new ArrayList<>();
        StringBuilder trailer = new StringBuilder();
        List<Integer> nameIndex = new ArrayList<>();
        for (String name : table) {
            String key = objects.get(name).key;
            if (!keys.contains(key))
                keys.add(key);
            nameIndex.add(keys.indexOf(key));
        }
        trailer.append(keys.size()).append('\n');
        for (String key : keys) trailer.append(key.length()).append('\n').append(key).append('\n');
        trailer.append(table.size()).append('\n');
        for (int k : nameIndex) trailer.append(k).append('\n');
        // "-1", then the trailer's position over a line of ten blanks.
        int trailerAt = 3 + 11 + data.length();
        StringBuilder offset = new StringBuilder(Integer.toString(trailerAt));
        while (offset.length() < 10) offset.append(' ');
        return "-1\n" + offset + "\n" + data + trailer;
    }

    private int indexOf(String name) {
        int k = table.indexOf(name);
        if (k >= 0)
            return k;
        if (!objects.containsKey(name))
            throw new IllegalStateException("no object named " + name);
        table.add(name);
        return table.size() - 1;
    }

    private void drain() {
        while (cursor < table.size()) {
            int index = cursor++;
            if (done.contains(index))
                continue;
            ++depth;
            objects.get(table.get(index)).body.write(this);
            --depth;
        }
    }

    // Document records
    // -----------------------------------------------------------------------

    /**
     * A set of the record: its parent (a name, or "" for none), its X and P (null: none), and the
     * name of the set it holds as its material layer (TOUGH_Material; "" for none).
     */
    record SetSpec(String parent, Double x, Double p, String layer) {}

    /**
     * What a document record holds: materials (their names are the sets' names), the grid's
     * gridlines, each cell's set by name, the extra cells' sets by name, and every set by name.
     * A name given to two holders is one object in the file, as a record may store it.
     */
    static final class Doc {
        final List<String> materials = new ArrayList<>();
        double[][] lines;
        final List<String> cellSets = new ArrayList<>();
        final List<String> extraSets = new ArrayList<>();
        final Map<String, SetSpec> sets = new HashMap<>();
        /** The grid cell each extra cell is connected to (0: none). */
        int connectedCell;

        int cells() { return (lines[0].length - 1) * (lines[1].length - 1) * (lines[2].length - 1); }
    }

    private void declareSet(String name, SetSpec spec, String extraText) {
        String buffer = name + ".buffer";
        object(name, "class AttributeSet", s -> {
            s.ref(spec.parent);
            s.i(-1);
            s.ref(buffer);
        });
        List<Body> values = new ArrayList<>();
        List<String> keys = new ArrayList<>();
        List<String> names = new ArrayList<>();
        if (extraText != null) {
            names.add("TOUGH_MATNAME");
            keys.add("class Attr<class util_String>");
            values.add(s -> s.str(extraText));
        }
        for (String attribute : new String[] {"X", "P"}) {
            Double v = attribute.equals("X") ? spec.x : spec.p;
            if (v == null)
                continue;
            names.add(attribute);
            keys.add("class Attr<double>");
            values.add(s -> s.d(v));
        }
        if (!spec.layer.isEmpty()) {
            names.add("TOUGH_Material");
            keys.add("class Attr<class AttributeSet *>");
            values.add(s -> s.ref(spec.layer));
        }
        object(buffer, "class AttributeSetBuf", s -> {
            s.i(0);
            s.i(1);
            s.i(names.size());
            for (int k = 0; k < names.size(); ++k) {
                s.str(names.get(k));
                s.ref(buffer + "." + k);
            }
        });
        for (int k = 0; k < names.size(); ++k) {
            String attribute = names.get(k);
            Body value = values.get(k);
            object(buffer + "." + k, keys.get(k), s -> {
                s.i(-1);
                s.i(1);
                s.str(attribute);
                value.write(s);
            });
        }
    }

    /** The record of the document, in the layout of version 1005. */
    static SequenceRecords document(Doc doc) {
        SequenceRecords f = new SequenceRecords();
        for (Map.Entry<String, SetSpec> set : doc.sets.entrySet()) {
            String name = set.getKey();
            f.declareSet(name, set.getValue(),
                    doc.materials.contains(name) ? name.toUpperCase(java.util.Locale.ROOT) : null);
        }
        // ResModel: the topology model, the global set, six doubles. TopModel: marker -2, id,
        // regions, vertices, faces, edges, the outer region. TopRegion: marker -2, id, shells, its
        // set, no user ids.
        f.object("model", "class ResModel", s -> {
            s.ref("top");
            s.ref("globals");
            for (int k = 0; k < 6; ++k) s.d(0.0);
        });
        f.object("top", "class TopModel", s -> {
            s.i(-2);
            s.i(1);
            s.i(1);
            s.ref("region");
            s.i(2);
            s.ref("vertex1");
            s.ref("vertex2");
            s.i(0);
            s.i(0);
            s.ref("region");
        });
        f.object("region", "class TopRegion", s -> {
            s.i(-2);
            s.i(1);
            s.i(2);
            s.ref("shell1");
            s.ref("shell2");
            s.ref("");
            s.i(0);
            s.ref("");
        });
        // Two shells of an isolated vertex each. Shell: id, vertex uses, edge uses, face uses.
        // VertexUse: id, disks. Disk: id, first link. Link: id, disk, next around the disk and
        // along the loop (itself), mate, edge use, loop. TopVertex: marker -2, id, uses, the
        // position, a null reference, no user ids.
        for (int v = 1; v <= 2; ++v) {
            String n = Integer.toString(v);
            int id = v;
            f.object("shell" + n, "class Shell", s -> {
                s.i(id);
                s.i(1);
                s.ref("use" + n);
                s.i(0);
                s.i(0);
            });
            f.object("use" + n, "class VertexUse", s -> {
                s.i(id);
                s.i(1);
                s.ref("disk" + n);
            });
            f.object("disk" + n, "class Disk", s -> {
                s.i(id);
                s.ref("link" + n);
            });
            f.object("link" + n, "class Link", s -> {
                s.i(id);
                s.ref("disk" + n);
                s.ref("link" + n);
                s.ref("link" + n);
                s.ref("");
                s.ref("");
                s.ref("");
            });
            f.object("vertex" + n, "class TopVertex", s -> {
                s.i(-2);
                s.i(id);
                s.i(1);
                s.ref("use" + n);
                if (id == 1)
                    s.point(0, 0, -40);
                else
                    s.point(10, 10, 5);
                s.ref("");
                s.i(0);
                s.ref("");
            });
        }

        // grid_GridXYZ: cells along each axis, the gridlines, the cell count, the cells, the axis
        // factors, the grid type. grid_CellXYZ: id, centre, set, half sizes.
        double[][] lines = doc.lines;
        int nx = lines[0].length - 1;
        int ny = lines[1].length - 1;
        int cells = doc.cells();
        f.object("grid", "class grid_GridXYZ", s -> {
            for (double[] axis : lines) s.i(axis.length - 1);
            for (double[] axis : lines)
                for (double v : axis) s.d(v);
            s.i(cells);
            for (int id = 1; id <= cells; ++id) s.ref("cell" + id);
            for (int k = 0; k < 3; ++k) s.d(1.0);
            s.i(0);
        });
        for (int id = 1; id <= cells; ++id) {
            int i = (id - 1) % nx;
            int j = (id - 1) / nx % ny;
            int k = (id - 1) / (nx * ny);
            String set = doc.cellSets.get(id - 1);
            int cell = id;
            f.object("cell" + id, "class grid_CellXYZ", s -> {
                s.i(cell);
                s.point((lines[0][i] + lines[0][i + 1]) / 2, (lines[1][j] + lines[1][j + 1]) / 2,
                        (lines[2][k] + lines[2][k + 1]) / 2);
                s.ref(set);
                s.point((lines[0][i + 1] - lines[0][i]) / 2, (lines[1][j + 1] - lines[1][j]) / 2,
                        (lines[2][k + 1] - lines[2][k]) / 2);
            });
        }
        // EOS1: its tag 1002, then the common body: version 1002, mode, the 2 x 2 diffusion
        // table, no TOUGHREACT model.
        f.object("eos1", "class EOS1", s -> {
            s.i(1002);
            s.i(1002);
            s.i(0);
            for (int c = 0; c < 4; ++c) s.d(0.0);
            s.i(0);
        });
        // grid_ExtraCell: the cell part, its connections. grid_ConnectionEx: index, the two
        // cells, orientation, area, d1, d2, betaX, sigmaX.
        for (int e = 0; e < doc.extraSets.size(); ++e) {
            int id = cells + 1 + e;
            String set = doc.extraSets.get(e);
            String connection = "connection" + e;
            boolean connected = doc.connectedCell > 0;
            f.object("extra" + e, "class grid_ExtraCell", s -> {
                s.i(id);
                s.point(lines[0][0], lines[1][0], lines[2][0] - 10 * (id - cells));
                s.ref(set);
                s.i(connected ? 1 : 0);
                if (connected)
                    s.ref(connection);
            });
            int extra = e;
            f.object(connection, "class grid_ConnectionEx", s -> {
                s.i(1);
                s.ref("extra" + extra);
                s.ref("cell" + doc.connectedCell);
                s.i(3);
                s.d(20.0);
                s.d(30.0);
                s.d(5.0);
                s.d(-1.0);
                s.d(0.0);
            });
        }

        // The document record: tag, the materials, the model, the grid, the material counter,
        // the module, the extra cells.
        f.i(1005);
        f.i(doc.materials.size());
        for (String material : doc.materials) f.ref(material);
        f.ref("model");
        f.ref("grid");
        f.i(doc.materials.size());
        f.ref("eos1");
        f.i(doc.extraSets.size());
        for (int e = 0; e < doc.extraSets.size(); ++e) f.ref("extra" + e);
        return f;
    }
}
