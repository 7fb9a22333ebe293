package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.NativeFixture;
import vandrile.gui.ToughDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.nmt.AttributeSet;

/**
 * Every set of a document's grid has one owner that frees it once: the cell owns the set the
 * document read or made for it, a split's copy or a set Java gave it, and that set owns its
 * material layer; a set held under a cell's material key ({@code ToughConstants.setMaterial},
 * {@code addAttribute}, a Java set given with {@code Cell.setAttributes} that holds it) stays its
 * own owner's. Each row edits a document's grid, then lets the grid go by one of the paths (the
 * document deleted, the grid replaced by a read, a second {@code jniInit}, {@code
 * removeLegacyCxxData}) and reuses the freed memory; the sanitizer build reports any second free
 * or read of freed memory. Clones copy what a set owns and hold what it holds, so a set that holds
 * itself or a ring of sets clones without recursion.
 */
class DocumentSetOwnersTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    /** A stored TOUGH document of the C++ tests whose record holds the grid. */
    private static String fixture(int version) {
        return System.getProperty("vandrile.testData") + "/tough/fixtures/tough-" + version
                + ".txt";
    }

    /** A document read from a file, each cell's set holding the first material as the user chose. */
    private ToughDoc document() {
        ToughDoc doc = natives.peer(new ToughDoc());
        doc.jniInit();
        assertEquals(0, doc.readLegacyModel(fixture(1006)));
        GridRect grid = doc.getLegacyGrid();
        assertNotNull(grid);
        AttributeSet material = natives.peer(doc.getLegacyMaterialIterator()).next();
        for (int id = 1; id <= grid.getNumCells(); ++id) {
            AttributeSet set = grid.getCellById(id).getAttributes();
            if (set != null) ToughConstants.setMaterial(set, material);
        }
        return doc;
    }

    private AttributeSet own(double x) {
        AttributeSet set = natives.track(new AttributeSet(), AttributeSet::destroy);
        set.create();
        set.addAttribute("X", x);
        return set;
    }

    /** 2,000 new sets with X = 1000 + i in the memory just freed. */
    private void reuseFreedMemory() {
        for (int i = 0; i < 2000; ++i) own(1000 + i);
    }

    /** The first cell with a set. */
    private static CellXYZ firstCell(GridRect grid) {
        for (int id = 1; id <= grid.getNumCells(); ++id) {
            CellXYZ cell = grid.getCellById(id);
            if (cell.getAttributes() != null) return cell;
        }
        throw new AssertionError("the fixture's grid has no cell with a set");
    }

    /** Every cell's set and material read, as a writer or a view would. */
    private static void readAll(GridRect grid) {
        if (grid == null) return;
        for (int id = 1; id <= grid.getNumCells(); ++id) {
            AttributeSet set = grid.getCellById(id).getAttributes();
            if (set == null) continue;
            set.toMap();
            AttributeSet material = ToughConstants.getMaterial(set);
            if (material != null && material.d_peerObj != 0) material.toMap();
        }
    }

    private record Path(String name, Consumer<ToughDoc> apply) {}

    /** The paths by which a document lets its grid go. */
    private static final List<Path> ENDS = List.of(
            new Path("the document deleted", ToughDoc::jniDelete),
            new Path("the grid replaced by a read",
                    d -> assertEquals(0, d.readLegacyModel(fixture(1005)))),
            new Path("a second jniInit", ToughDoc::jniInit),
            new Path("removeLegacyCxxData", ToughDoc::removeLegacyCxxData));

    private record Edit(String name, Consumer<GridRect> apply) {}

    @Test
    void theEditsOfADocumentsGridFreeEachSetOnceWhicheverPathEndsIt() {
        List<Edit> edits = List.of(
                new Edit("gridlines inserted on each axis", g -> {
                    for (int axis = 0; axis < 3; ++axis)
                        assertEquals(0, g.jniInsertGridline(axis, 0, 0.5));
                }),
                new Edit("a gridline inserted then deleted (split and merge)", g -> {
                    assertEquals(0, g.jniInsertGridline(0, 0, 0.5));
                    readAll(g);
                    assertEquals(0, g.jniDeleteGridline(0, 1));
                }),
                new Edit("an interior gridline deleted",
                        g -> assertEquals(0, g.jniDeleteGridline(0, 1))),
                new Edit("a cell given a clone of its set", g -> {
                    CellXYZ cell = firstCell(g);
                    cell.setAttributes(cell.getAttributes().cloneAttributes());
                }),
                new Edit("every cell given a clone of its set, then split", g -> {
                    for (int id = 1; id <= g.getNumCells(); ++id) {
                        CellXYZ cell = g.getCellById(id);
                        if (cell.getAttributes() != null)
                            cell.setAttributes(cell.getAttributes().cloneAttributes());
                    }
                    assertEquals(0, g.jniInsertGridline(1, 0, 0.5));
                }),
                new Edit("a cell given a set Java made", g -> firstCell(g).setAttributes(own(3.0))),
                new Edit("a cell given the set it has", g -> {
                    CellXYZ cell = firstCell(g);
                    cell.setAttributes(cell.getAttributes());
                }));
        for (Edit edit : edits) {
            for (Path end : ENDS) {
                String name = edit.name + ", then " + end.name;
                ToughDoc doc = document();
                GridRect grid = doc.getLegacyGrid();
                // Views of the cell's set and layer from before the edit.
                AttributeSet before = firstCell(grid).getAttributes();
                edit.apply.accept(grid);
                reuseFreedMemory();
                readAll(doc.getLegacyGrid());

                end.apply.accept(doc);
                reuseFreedMemory();
                assertThrows(IllegalStateException.class, () -> before.toMap(), name);
                if (end.name.startsWith("the grid replaced")) readAll(doc.getLegacyGrid());
            }
        }
    }

    /** A set another owner frees, with its X and how its owner lets it go. */
    private record Foreign(AttributeSet set, Runnable deleteOwner) {}

    private interface MakeForeign {
        Foreign make();
    }

    private record Owner(String name, MakeForeign make) {}

    @Test
    void aSetHeldUnderACellsMaterialKeyStaysItsOwnersWhateverTheDocumentDoes() {
        List<Owner> owners = List.of(
                new Owner("a set Java owns", () -> {
                    AttributeSet set = new AttributeSet();
                    set.create();
                    set.addAttribute("X", 21.0);
                    return new Foreign(set, set::destroy);
                }),
                new Owner("another document's material", () -> {
                    ToughDoc other = new ToughDoc();
                    other.jniInit();
                    assertEquals(0, other.readLegacyModel(fixture(1006)));
                    MaterialIterator materials = other.getLegacyMaterialIterator();
                    AttributeSet material = materials.next();
                    material.addAttribute("X", 21.0);
                    return new Foreign(material, () -> {
                        materials.jniDelete();
                        other.jniDelete();
                    });
                }),
                new Owner("a cell's set of a grid made by jniCreate", () -> {
                    GridRect grid = new GridRect();
                    grid.jniCreate(0, 0, 0, new double[] {1, 1}, new double[] {1},
                            new double[] {1});
                    AttributeSet set = grid.getCellById(1).getAttributes();
                    set.addAttribute("X", 21.0);
                    return new Foreign(set, grid::jniDestroy);
                }),
                new Owner("a module's TOUGHREACT globals", () -> {
                    EOS1 module = new EOS1();
                    module.create();
                    module.createT2React();
                    T2React react = module.getT2React();
                    AttributeSet globals = react.getGlobals();
                    globals.addAttribute("X", 21.0);
                    return new Foreign(globals, module::delete);
                }));
        List<String> holds = List.of("setMaterial on the cell's set",
                "addAttribute on the cell's set", "a Java set holding it given to the cell");
        for (Owner owner : owners) {
            for (String hold : holds) {
                for (Path end : ENDS) {
                    String name = owner.name + ", " + hold + ", then " + end.name;
                    Foreign foreign = owner.make.make();
                    ToughDoc doc = document();
                    GridRect grid = doc.getLegacyGrid();
                    CellXYZ cell = firstCell(grid);
                    switch (hold) {
                        case "setMaterial on the cell's set" ->
                                ToughConstants.setMaterial(cell.getAttributes(), foreign.set);
                        case "addAttribute on the cell's set" ->
                                cell.getAttributes().addAttribute("TOUGH_Material", foreign.set);
                        default -> {
                            AttributeSet given = own(0.0);
                            ToughConstants.setMaterial(given, foreign.set);
                            cell.setAttributes(given);
                        }
                    }
                    // A split copies the cell's set: the copy holds the same set.
                    assertEquals(0, grid.jniInsertGridline(0, 0, 0.5), name);
                    readAll(doc.getLegacyGrid());

                    end.apply.accept(doc);
                    reuseFreedMemory();
                    assertEquals(21.0, foreign.set.getDouble("X"), name);
                    foreign.deleteOwner.run();
                    reuseFreedMemory();
                    if (doc.d_peerObj != 0) readAll(doc.getLegacyGrid());
                }
            }
        }
    }

    /**
     * Stored documents whose grid cell 1 holds extra cell 9's set, as its own set or under its
     * material key (only a crafted file does): the read leaves each a set of its own, so the cell
     * given another set frees nothing the extra cell still reads.
     */
    @Test
    void aCellThatHeldAnExtraCellsSetInItsFileLeavesTheExtraCellASetOfItsOwn() {
        for (String name : List.of("cell-holds-extra-set", "cell-material-is-extra-set")) {
            ToughDoc doc = natives.peer(new ToughDoc());
            doc.jniInit();
            assertEquals(0, doc.readLegacyModel(System.getProperty("vandrile.testData")
                    + "/tough/fixtures/tough-1005-" + name + ".txt"));
            GridRect grid = doc.getLegacyGrid();
            ExtraCell extra = doc.getLegacyExtraCell(grid.getNumCells() + 1);
            grid.getCellById(1).setAttributes(own(3.0));
            reuseFreedMemory();
            Map<String, Object> map = extra.getAttributes().toMap();
            assertEquals(250.0, map.get("TOUGH_VolFactor"), name);
            assertNotNull(map.get("TOUGH_Material"), name);
            assertEquals(2, map.size(), name);
            doc.jniDelete();
            reuseFreedMemory();
        }
    }

    /**
     * A split gives the new cell a copy of the material its neighbour's set holds, which the new
     * set owns: an edit of one cell's material layer leaves the other's as it was.
     */
    @Test
    void aSplitCopiesTheMaterialTheOldCellsSetHolds() {
        ToughDoc doc = document();
        GridRect grid = doc.getLegacyGrid();
        AttributeSet material = natives.peer(doc.getLegacyMaterialIterator()).next();
        AttributeSet mine = own(0.5);
        grid.getCellById(2).getAttributes().addAttribute("TOUGH_Material", mine);
        assertEquals(0, grid.jniInsertGridline(0, 0, 0.5));
        // Cells 1 and 2 of the first row hold the split cell's material and the copy of it.
        AttributeSet before = grid.getCellById(1).getAttributes().getAttributeSet("TOUGH_Material");
        AttributeSet copy = grid.getCellById(2).getAttributes().getAttributeSet("TOUGH_Material");
        assertEquals("ROCK1", ToughConstants.getMATNAME(copy));
        copy.addAttribute("TOUGH_POR", 0.9);
        assertEquals(0.9, copy.getDouble("TOUGH_POR"));
        assertEquals(false, material.isDefined("TOUGH_POR"));
        before.addAttribute("TOUGH_DROK", 2500.0);
        assertEquals(false, copy.isDefined("TOUGH_DROK"));
        // A set Java owns, held under the key of the cell split next: its copy is the new cell's.
        assertEquals(0, grid.jniInsertGridline(0, 2, 0.5));
        AttributeSet mineCopy = grid.getCellById(4).getAttributes().getAttributeSet("TOUGH_Material");
        assertEquals(0.5, mineCopy.getDouble("X"));
        mineCopy.addAttribute("X", 7.0);
        assertEquals(0.5, mine.getDouble("X"));
        doc.jniDelete();
        reuseFreedMemory();
        assertEquals(0.5, mine.getDouble("X"));
    }

    @Test
    void setsThatHoldThemselvesOrEachOtherCloneAndSplitWithoutRecursion() {
        AttributeSet self = own(1.0);
        self.addAttribute("a", self);
        AttributeSet selfCopy = natives.track(self.cloneAttributes(), AttributeSet::destroy);
        assertEquals(1.0, selfCopy.getAttributeSet("a").getDouble("X"));
        selfCopy.getAttributeSet("a").addAttribute("Y", 2.0);
        assertEquals(2.0, self.getDouble("Y"), "the clone holds the set itself, not a copy");

        AttributeSet first = own(1.0);
        AttributeSet second = own(2.0);
        first.addAttribute("next", second);
        second.addAttribute("next", first);
        AttributeSet ringCopy = natives.track(first.cloneAttributes(), AttributeSet::destroy);
        assertEquals(2.0, ringCopy.getAttributeSet("next").getDouble("X"));
        assertEquals(1.0, ringCopy.getAttributeSet("next").getAttributeSet("next").getDouble("X"));

        // Such sets given to cells that a split copies: the copies hold the same sets.
        GridRect made = natives.track(new GridRect(), GridRect::jniDestroy);
        made.jniCreate(0, 0, 0, new double[] {1, 1}, new double[] {1}, new double[] {1});
        ToughDoc doc = document();
        for (GridRect grid : List.of(made, doc.getLegacyGrid())) {
            AttributeSet holdsItself = own(5.0);
            holdsItself.addAttribute("a", holdsItself);
            AttributeSet ring = own(6.0);
            ring.addAttribute("next", first);
            ring.addAttribute("self", ring);
            grid.getCellById(1).setAttributes(holdsItself);
            grid.getCellById(2).setAttributes(ring);
            assertEquals(0, grid.jniInsertGridline(0, 0, 0.5));
            assertEquals(0, grid.jniInsertGridline(0, 2, 0.5));
            AttributeSet copy = grid.getCellById(2).getAttributes();
            assertEquals(5.0, copy.getDouble("X"));
            assertEquals(5.0, copy.getAttributeSet("a").getDouble("X"));
            assertEquals(2.0, grid.getCellById(4).getAttributes().getAttributeSet("next")
                    .getAttributeSet("next").getDouble("X"));
        }
        doc.jniDelete();
        made.jniDestroy();
        reuseFreedMemory();
        assertEquals(2.0, first.getAttributeSet("next").getDouble("X"));
    }
}
