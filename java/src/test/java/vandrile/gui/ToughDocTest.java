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
import java.util.NoSuchElementException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import vandrile.core.NativeFixture;
import vandrile.core.ResMod;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.EOS3;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.nmt.AttributeSet;

class ToughDocTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    @TempDir Path dir;

    /** A stored TOUGH document of the C++ tests, of the given record version. */
    private static String fixture(int version) {
        return System.getProperty("vandrile.testData") + "/tough/fixtures/tough-" + version + ".txt";
    }

    private ToughDoc open(int version) {
        ToughDoc doc = natives.peer(new ToughDoc());
        doc.jniInit();
        assertEquals(0, doc.readLegacyModel(fixture(version)));
        return doc;
    }

    @Test
    void aLegacyDocumentGivesItsModuleGridCellsModelAndMaterials() {
        ToughDoc doc = open(1005);
        AbstractEOS module = doc.getLegacyEOS();
        assertSame(EOS1.class, module.getClass());
        assertSame(EOS3.class, open(1003).getLegacyEOS().getClass());

        GridRect grid = doc.getLegacyGrid();
        assertNotNull(grid);
        int cells = grid.getNumCells();
        int extra = doc.getLegacyExtraCellCount();
        assertTrue(extra > 0);
        ExtraCell first = doc.getLegacyExtraCell(cells + 1);
        assertNotNull(first);
        assertNull(doc.getLegacyExtraCell(cells + extra + 1));
        assertNull(doc.getLegacyExtraCell(cells));

        ResMod model = doc.getLegacyModel();
        assertNotEquals(0L, model.d_peerObj);
        double[] bounds = new double[6];
        model.getBounds(bounds);
        assertTrue(bounds[0] <= bounds[3], java.util.Arrays.toString(bounds));
        // A view: its delete leaves the document's model alone.
        model.jniDelete();
        doc.getLegacyModel().getBounds(bounds);
        assertNotEquals(0L, doc.getLegacyAttrs().d_peerObj);

        MaterialIterator materials = natives.peer(doc.getLegacyMaterialIterator());
        int count = materials.getCount();
        assertTrue(count > 0);
        List<String> names = new ArrayList<>();
        while (materials.hasNext()) {
            AttributeSet material = materials.next();
            assertNotEquals(0L, material.d_peerObj);
            names.add(vandrile.legacy.core.ToughConstants.getMATNAME(material));
        }
        assertEquals(count, names.size());
        assertEquals("ROCK1", names.get(0));
        assertThrows(NoSuchElementException.class, materials::next);

        // What the document gave goes stale with it; the iterator's own delete is then a no-op.
        MaterialIterator orphan = doc.getLegacyMaterialIterator();
        doc.jniDelete();
        assertEquals(0L, doc.d_peerObj);
        assertThrows(IllegalStateException.class, orphan::hasNext);
        assertThrows(IllegalStateException.class, grid::getNumCells);
        assertThrows(IllegalStateException.class, () -> module.getNumStateVars());
        orphan.jniDelete();
        assertNull(doc.getLegacyEOS());
    }

    @Test
    void aReadFreesTheModuleAndModelItReplacedOnceWhatWasReadThroughThemIsStale() {
        ToughDoc doc = open(1006);
        AbstractEOS module = doc.getLegacyEOS();
        T2React react = module.getT2React();
        AttrVector zones = react.getZones(0);
        AttributeSet zone = zones.get(0);
        AttributeSet species = react.getChemComps(0).get(0);
        AttributeSet entry = react.getMapEntry(zone, species);
        ResMod model = doc.getLegacyModel();
        AttributeSet globals = doc.getLegacyAttrs();
        double[] bounds = new double[6];

        assertEquals(0, doc.readLegacyModel(fixture(1006)));
        assertThrows(IllegalStateException.class, module::getNumStateVars);
        assertThrows(IllegalStateException.class, react::getGlobals);
        assertThrows(IllegalStateException.class, zones::size);
        for (AttributeSet set : new AttributeSet[] {zone, species, entry, globals})
            assertThrows(IllegalStateException.class, () -> set.isDefined("T2REACT_Zone_ICON"));
        assertThrows(IllegalStateException.class, () -> model.getBounds(bounds));

        // What the read made answers, through views of its own.
        T2React now = doc.getLegacyEOS().getT2React();
        AttributeSet newZone = now.getZones(0).get(0);
        AttributeSet newEntry = now.getMapEntry(newZone, now.getChemComps(0).get(0));
        assertEquals(4, newEntry.getInt("T2REACT_Zone_ICON"));
        doc.getLegacyModel().getBounds(bounds);
        // A failed read keeps them (what was read through them goes stale all the same).
        assertEquals(1, doc.readLegacyModel(dir.resolve("missing.vdr").toString()));
        T2React kept = doc.getLegacyEOS().getT2React();
        assertTrue(kept.getZones(0).get(0).isDefined("T2REACT_Zone_ZONE_NAME"));
    }

    @Test
    void aLoadReportsItsProgressAndAMissingFileAnswersOne() {
        ToughDoc doc = natives.peer(new ToughDoc());
        doc.jniInit();
        List<long[]> reports = new ArrayList<>();
        assertEquals(0, doc.readLegacyModel(fixture(1004),
                (done, total) -> reports.add(new long[] {done, total})));
        assertFalse(reports.isEmpty());
        long[] last = reports.get(reports.size() - 1);
        assertEquals(last[1], last[0]);
        assertEquals(1, doc.readLegacyModel(dir.resolve("missing.vdr").toString()));
        assertSame(EOS1.class, doc.getLegacyEOS().getClass());
        assertThrows(NullPointerException.class, () -> doc.readLegacyModel(null));
    }

    @Test
    void theReactiveTransportFilesAreWrittenOrRaiseWithThePathAndTheReason() throws Exception {
        ToughDoc doc = open(1005);
        AbstractEOS module = doc.getLegacyEOS();
        module.createT2React();
        T2React react = module.getT2React();
        assertNotNull(react);

        Path chemical = dir.resolve("chemical.inp");
        react.writeChemicalFile(chemical.toString(), doc);
        String text = Files.readString(chemical, StandardCharsets.US_ASCII);
        assertTrue(text.startsWith("# "), text);
        assertTrue(text.endsWith("'end'\n"), text);

        Path solute = dir.resolve("solute.inp");
        react.writeSoluteFile(solute.toString(), doc);
        List<String> lines = Files.readAllLines(solute, StandardCharsets.US_ASCII);
        assertEquals("end", lines.get(lines.size() - 1));
        int record12 = lines.indexOf("RECORD 12 : Chemical Property Zone related to Grid Blocks ");
        int cells = doc.getLegacyGrid().getNumCells() + doc.getLegacyExtraCellCount();
        assertTrue(record12 > 0);
        assertEquals("", lines.get(record12 + 1 + cells));

        String missing = dir.resolve("none").resolve("solute.inp").toString();
        IOException e = assertThrows(IOException.class, () -> react.writeSoluteFile(missing, doc));
        assertTrue(e.getMessage().contains(missing), e.getMessage());
        assertTrue(e.getMessage().contains("No such file or directory"), e.getMessage());
        assertThrows(IOException.class, () -> react.writeChemicalFile(missing, doc));
        if (!"root".equals(System.getProperty("user.name"))) {
            Path locked = Files.createDirectory(dir.resolve("locked"));
            assertTrue(locked.toFile().setWritable(false));
            IOException denied = assertThrows(IOException.class,
                    () -> react.writeChemicalFile(locked.resolve("c.inp").toString(), doc));
            assertTrue(denied.getMessage().contains("Permission denied"), denied.getMessage());
            assertTrue(locked.toFile().setWritable(true));
        }
        assertThrows(NullPointerException.class, () -> react.writeSoluteFile(missing, null));
    }
}
