package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ReadOnlyBufferException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import quenvale.nmt.Face;
import quenvale.nmt.Region;
import vandrile.gui.VandrileDoc;

class ResModTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    @TempDir Path dir;

    /** The unit cube from six squares. */
    private ResMod cube() {
        ResMod model = natives.peer(new ResMod());
        model.jniInit();
        double[][] squares = {
            {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
            {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
            {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1},
        };
        for (int i = 0; i < squares.length; ++i) model.addFace(i + 1, squares[i], false);
        return model;
    }

    /**
     * removeFace takes the face and region of its own model only: one of another model is refused
     * with nothing changed, and both models are then edited, written, read and deleted cleanly
     * (under the sanitizers a face freed behind its model's back would show there).
     */
    @Test
    void aFaceOrRegionOfAnotherModelIsRefused() throws IOException {
        ResMod first = cube();
        ResMod second = cube();
        Face[] firstFaces = (Face[]) first.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[1];
        Face[] secondFaces = (Face[]) second.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[1];
        for (Face face : firstFaces) natives.peer(face);
        for (Face face : secondFaces) natives.peer(face);
        Region secondInside = natives.peer(second.pickRegion(0.5, 0.5, -1, 0.5, 0.5, 0.5));

        assertThrows(IllegalArgumentException.class,
                () -> first.removeFace(secondFaces[0], null, true, true));
        assertThrows(IllegalArgumentException.class,
                () -> first.removeFace(secondFaces[0], secondInside, false, false));
        assertThrows(IllegalArgumentException.class,
                () -> first.removeFace(firstFaces[0], secondInside, true, true));
        for (ResMod model : List.of(first, second))
            assertEquals(2, ((double[]) model.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[0]).length);
        secondFaces[0].id();
        firstFaces[0].id();

        // Each model edits its own faces, and is written, read and edited again.
        second.removeFace(secondFaces[0], null, true, true);
        assertThrows(IllegalStateException.class, secondFaces[0]::id);
        assertEquals(1, ((double[]) second.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[0]).length);
        first.removeFace(firstFaces[1], null, false, false);
        VandrileDoc files = new VandrileDoc();
        for (ResMod model : List.of(first, second)) {
            Path path = dir.resolve("model" + model.hashCode() + ".vbin");
            files.writeNativeObject(path.toString(), model);
            ResMod read = natives.peer(files.readNativeObject(path.toString()));
            assertEquals(1, ((double[]) read.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[0]).length);
            model.addFace(7, new double[] {0, 0, 0.5, 1, 0, 0.5, 1, 1, 0.5, 0, 1, 0.5}, false);
        }
        first.jniDelete();
        second.jniDelete();
    }

    @Test
    void facesAreAddedPickedAndRemoved() {
        ResMod model = cube();
        double[] bounds = new double[6];
        model.getBounds(bounds);
        assertArrayEquals(new double[] {0, 0, 0, 1, 1, 1}, bounds, 1e-9);
        assertTrue(model.faceIntersects(0, 0, 1, -0.5));
        assertFalse(model.faceIntersects(0, 0, 1, -2));
        assertThrows(IllegalArgumentException.class, () -> model.faceIntersects(0, 0, 0, 1));
        assertThrows(IllegalArgumentException.class, () -> model.getBounds(new double[5]));

        Object[] hits = model.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2);
        double[] distances = (double[]) hits[0];
        Face[] faces = (Face[]) hits[1];
        int[] sides = (int[]) hits[2];
        assertEquals(2, distances.length);
        assertEquals(2, faces.length);
        assertEquals(2, sides.length);
        for (Face face : faces) natives.peer(face);

        Region inside = natives.peer(model.pickRegion(0.5, 0.5, -1, 0.5, 0.5, 0.5));
        assertNotNull(inside);
        assertNull(model.pickRegion(5, 5, 5, 6, 6, 6));

        model.removeFace(faces[0], null, true, true);
        assertThrows(IllegalStateException.class, faces[0]::id);
        assertEquals(1, ((double[]) model.pickFaces(0.5, 0.5, -1, 0.5, 0.5, 2)[0]).length);

        // Seven numbers are two points: no face.
        ResMod empty = natives.peer(new ResMod());
        empty.jniInit();
        empty.addFace(1, new double[] {0, 0, 0, 1, 0, 0, 1}, false);
        empty.getBounds(bounds);
        assertEquals(Double.MAX_VALUE, bounds[0]);
        assertEquals(-Double.MAX_VALUE, bounds[3]);
    }

    @Test
    void aModelIsWrittenAndReadInBothForms() throws Exception {
        ResMod model = cube();
        VandrileDoc files = new VandrileDoc();
        Path plain = dir.resolve("plain.vbin");
        files.writeNativeObject(plain.toString(), model);
        List<long[]> written = new ArrayList<>();
        Path reported = dir.resolve("reported.vbin");
        files.writeNativeObject(reported.toString(), model,
                (done, total) -> written.add(new long[] {done, total}));
        // (A write reports as its file flushes: a model this small may say nothing.)
        for (long[] report : written) assertTrue(report[0] > 0);
        assertArrayEquals(Files.readAllBytes(plain), Files.readAllBytes(reported));

        ResMod read = natives.peer(files.readNativeObject(plain.toString()));
        List<long[]> progress = new ArrayList<>();
        ResMod readReporting = natives.peer(files.readNativeObject(reported.toString(),
                (done, total) -> progress.add(new long[] {done, total})));
        assertFalse(progress.isEmpty());
        for (ResMod copy : new ResMod[] {read, readReporting}) {
            assertNotEquals(0L, copy.d_peerObj);
            double[] bounds = new double[6];
            copy.getBounds(bounds);
            assertArrayEquals(new double[] {0, 0, 0, 1, 1, 1}, bounds, 1e-9);
        }
        // A file whose root is not a model answers null (and frees what it read).
        String module = System.getProperty("vandrile.testData")
                + "/fuzz/corpus/objectfile_binary/seed-eos1-with-t2react";
        assertNull(files.readNativeObject(module));

        String missing = dir.resolve("missing.vbin").toString();
        IOException e = assertThrows(IOException.class, () -> files.readNativeObject(missing));
        assertTrue(e.getMessage().contains(missing), e.getMessage());
        assertThrows(IOException.class,
                () -> files.writeNativeObject(dir.resolve("no/such.vbin").toString(), model));
        assertThrows(NullPointerException.class,
                () -> files.writeNativeObject(plain.toString(), null));
    }

    @Test
    void aFileIsMappedInEachModeAndUnmappedOnce() throws Exception {
        VandrileDoc files = new VandrileDoc();
        Path data = dir.resolve("data.bin");
        Files.write(data, "abcdef".getBytes(StandardCharsets.US_ASCII));

        ByteBuffer readOnly = files.mapNativeBuffer(data.toString(), 1);
        assertEquals(6, readOnly.capacity());
        assertEquals('a', readOnly.get(0));
        assertThrows(ReadOnlyBufferException.class, () -> readOnly.put(0, (byte) 'z'));
        assertTrue(files.unmapBuffer(readOnly));
        assertEquals(0, readOnly.capacity());
        assertThrows(IndexOutOfBoundsException.class, () -> readOnly.get(0));
        assertFalse(files.unmapBuffer(readOnly));

        ByteBuffer shared = files.mapNativeBuffer(data.toString(), 2);
        shared.put(0, (byte) 'X');
        // A duplicate is not the mapped buffer: it is refused and the mapping stays.
        assertFalse(files.unmapBuffer(shared.duplicate()));
        assertTrue(files.unmapBuffer(shared));
        assertEquals("Xbcdef", Files.readString(data, StandardCharsets.US_ASCII));

        ByteBuffer copy = files.mapNativeBuffer(data.toString(), 3);
        copy.put(1, (byte) 'Y');
        assertEquals('Y', copy.get(1));
        assertTrue(files.unmapBuffer(copy));
        assertEquals("Xbcdef", Files.readString(data, StandardCharsets.US_ASCII));

        assertNull(files.mapNativeBuffer(dir.resolve("missing").toString(), 1));
        Path empty = Files.createFile(dir.resolve("empty"));
        assertNull(files.mapNativeBuffer(empty.toString(), 1));
        assertFalse(files.unmapBuffer(ByteBuffer.allocateDirect(16)));
        assertFalse(files.unmapBuffer(ByteBuffer.allocate(16)));
        assertFalse(files.unmapBuffer(null));
    }
}
