package vandrile.gui;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import vandrile.core.NativeFixture;
import vandrile.core.TetradConstants;
import vandrile.legacy.grid.CellXYZ;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.grid.GridShiftZ;
import vandrile.legacy.nmt.AttributeSet;

class TetradDocTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    @TempDir Path dir;

    /** The stored document of version 1006 of the C++ tests. */
    private static String fixture() {
        return System.getProperty("vandrile.testData") + "/tetrad/fixtures/stored-1006.vdr";
    }

    @Test
    void readCreateMaterialWriteAndDelete() throws Exception {
        TetradDoc doc = natives.peer(new TetradDoc());
        doc.jniInit();
        assertNotEquals(0L, doc.d_peerObj);
        assertEquals(0, doc.readLegacyModel(fixture()));

        AttributeSet material = doc.jniCreateMaterial();
        assertNotEquals(0L, material.d_peerObj);
        assertEquals("Material 3", TetradConstants.getMatName(material));

        Path main = dir.resolve("run.dat");
        doc.writeTetradFile(main.toString());
        String text = Files.readString(main, StandardCharsets.US_ASCII);
        assertTrue(text.contains("'ISREAD'       0 'run.is'\r\n"), text);
        assertTrue(text.contains("'DIMEN'            3         2         2      7500\r\n"), text);
        String intersim = Files.readString(dir.resolve("run.is"), StandardCharsets.US_ASCII);
        assertTrue(intersim.startsWith("TETRAD Analysis\r\n    7    1    0    0    0    0\r\n"));

        Path alone = dir.resolve("alone.is");
        doc.writeIntersimFile(alone.toString());
        assertEquals(intersim, Files.readString(alone, StandardCharsets.US_ASCII));

        doc.jniDelete();
        assertEquals(0L, doc.d_peerObj);
        assertThrows(IllegalStateException.class, () -> doc.writeTetradFile(main.toString()));
    }

    @Test
    void aWriteThatFailsRaisesWithThePathAndTheReason() throws Exception {
        TetradDoc doc = natives.peer(new TetradDoc());
        doc.jniInit();
        assertEquals(0, doc.readLegacyModel(fixture()));
        String missing = dir.resolve("missing").resolve("run.dat").toString();
        IOException e = assertThrows(IOException.class, () -> doc.writeTetradFile(missing));
        assertTrue(e.getMessage().contains(dir.resolve("missing").toString()), e.getMessage());
        assertTrue(e.getMessage().contains("No such file or directory"), e.getMessage());
        assertFalse(Files.exists(dir.resolve("missing")));

        // A folder this process may not write (root may write any).
        if (!"root".equals(System.getProperty("user.name"))) {
            Path locked = Files.createDirectory(dir.resolve("locked"));
            assertTrue(locked.toFile().setWritable(false));
            String target = locked.resolve("run.is").toString();
            IOException denied = assertThrows(IOException.class, () -> doc.writeIntersimFile(target));
            assertTrue(denied.getMessage().contains("Permission denied"), denied.getMessage());
            assertTrue(locked.toFile().setWritable(true));
        }

        // A document without a grid has nothing to write.
        TetradDoc empty = natives.peer(new TetradDoc());
        empty.jniInit();
        assertThrows(IOException.class, () -> empty.writeIntersimFile(dir.resolve("a.is").toString()));
        assertEquals(1, empty.readLegacyModel(dir.resolve("none.vdr").toString()));
    }

    /** A document of version 1006 whose grid is a shifted-Z grid of 3 x 1 x 2 cells. */
    private static String shiftedFixture() {
        return System.getProperty("vandrile.testData")
                + "/fuzz/corpus/objectfile_text/seed-document-1006-grid-shiftz";
    }

    @Test
    void aLoadReportsItsProgressAndAListenerCanStopIt() {
        TetradDoc doc = natives.peer(new TetradDoc());
        doc.jniInit();
        List<long[]> reports = new ArrayList<>();
        assertEquals(0,
                doc.readLegacyModel(fixture(), (done, total) -> reports.add(new long[] {done, total})));
        assertFalse(reports.isEmpty());
        long total = reports.get(0)[1];
        assertTrue(total > 0);
        for (int i = 0; i < reports.size(); ++i) {
            assertEquals(total, reports.get(i)[1]);
            if (i > 0) assertTrue(reports.get(i)[0] > reports.get(i - 1)[0]);
        }
        assertEquals(total, reports.get(reports.size() - 1)[0]);
        assertNotNull(doc.getLegacyGrid());

        // Stopped by its listener: the exception reaches the caller, the document is as it was.
        TetradDoc stopped = natives.peer(new TetradDoc());
        stopped.jniInit();
        IllegalStateException stop = assertThrows(IllegalStateException.class,
                () -> stopped.readLegacyModel(fixture(), (done, all) -> {
                    throw new IllegalStateException("cancelled");
                }));
        assertEquals("cancelled", stop.getMessage());
        assertNull(stopped.getLegacyGrid());
        assertEquals(0, stopped.readLegacyModel(fixture(), null));
        assertNotNull(stopped.getLegacyGrid());
        assertThrows(NullPointerException.class, () -> stopped.readLegacyModel(null, (d, t) -> {}));
    }

    @Test
    void theGridComesAsAnObjectOfItsOwnClass() {
        TetradDoc doc = natives.peer(new TetradDoc());
        doc.jniInit();
        assertNull(doc.getLegacyGrid());
        assertEquals(0, doc.readLegacyModel(fixture()));
        GridRect rect = doc.getLegacyGrid();
        assertSame(GridRect.class, rect.getClass());
        // A view: deleting it leaves the document's grid alone.
        rect.jniDestroy();
        assertNotNull(doc.getLegacyGrid().getCellById(1));

        assertEquals(0, doc.readLegacyModel(shiftedFixture()));
        GridRect grid = doc.getLegacyGrid();
        assertSame(GridShiftZ.class, grid.getClass());
        GridShiftZ shifted = (GridShiftZ) grid;
        assertEquals(6, shifted.getNumCells());
        assertEquals(3, shifted.getNumGridlines(2));
        assertEquals(0.0, shifted.getGridline(2, 0));
        // The middle column stands on 0.1 with two layers of 0.5.
        CellXYZ top = shifted.getCellByIndex(1, 0, 1);
        assertEquals(0.1 + 0.5 + 0.25, top.getX3(), 1e-12);
        assertEquals(0.5, top.getDZ(), 1e-12);
    }

    /**
     * The document classes share one kind of handle, so either class's object may hold the other's
     * document: its natives then refuse, naming the cause, and leave both documents as they were.
     */
    @Test
    void aDocumentOfTheOtherClassIsRefusedNamingIt() throws Exception {
        TetradDoc tetrad = natives.peer(new TetradDoc());
        tetrad.jniInit();
        ToughDoc tough = natives.peer(new ToughDoc());
        tough.jniInit();
        TetradDoc tetradOnTough = new TetradDoc();
        tetradOnTough.d_peerObj = tough.d_peerObj;
        ToughDoc toughOnTetrad = new ToughDoc();
        toughOnTetrad.d_peerObj = tetrad.d_peerObj;
        record Case(String name, org.junit.jupiter.api.function.Executable call, String cause) {}
        Path out = dir.resolve("other.dat");
        List<Case> cases = List.of(
                new Case("a TETRAD material of a TOUGH document", tetradOnTough::jniCreateMaterial,
                        "not a TETRAD document"),
                new Case("the TETRAD grid of a TOUGH document", tetradOnTough::getLegacyGrid,
                        "not a TETRAD document"),
                new Case("a TETRAD file of a TOUGH document",
                        () -> tetradOnTough.writeTetradFile(out.toString()), "not a TETRAD document"),
                new Case("the module of a TETRAD document", toughOnTetrad::getLegacyEOS,
                        "not a TOUGH document"),
                new Case("the extra cells of a TETRAD document", toughOnTetrad::getLegacyExtraCellCount,
                        "not a TOUGH document"));
        for (Case c : cases) {
            IllegalStateException refused = assertThrows(IllegalStateException.class, c.call, c.name);
            assertTrue(refused.getMessage().contains(c.cause), c.name + ": " + refused.getMessage());
        }
        assertFalse(Files.exists(out), "a refused write writes nothing");
        assertNotNull(tetrad.jniCreateMaterial());
        assertEquals(0, tough.getLegacyExtraCellCount());

        // A deleted document is stale, whichever class reads it.
        tough.jniDelete();
        assertThrows(IllegalStateException.class, tetradOnTough::jniCreateMaterial);
        assertThrows(IllegalStateException.class, tough::getLegacyExtraCellCount);
        assertNull(new ToughDoc().getLegacyEOS(), "an object without a document has no module");
    }
}
