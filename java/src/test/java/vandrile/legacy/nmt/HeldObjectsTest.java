package vandrile.legacy.nmt;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.List;
import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.NativeFixture;
import vandrile.gui.TetradDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.HYDRATE;
import vandrile.legacy.eos.TMVOC;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.Cell;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;

/**
 * What a set, a list or a module holds without owning it (a parent, a set, value or polynomial
 * named by an attribute, a list's or map's set) follows the held object's own life: whichever path
 * frees it (its Java object's delete, its document, an edit that made the holder's handle stale
 * first), reading through the holder afterwards answers a cut value (no parent, an absent
 * attribute, a list without the entry) or raises IllegalStateException, never the freed memory
 * nor a set made later in it. Each row frees the held object and then makes 2,000 sets with their
 * own X in the freed memory before it reads again; the sanitizer build reports any read of freed
 * memory.
 */
class HeldObjectsTest {
    @RegisterExtension
    final NativeFixture natives = new NativeFixture();

    private static final double X = 7.5;

    /** A read through the holder: the held object's X, or 0.0 where the holder holds nothing. */
    private interface Read {
        double x() throws Throwable;
    }

    /** Frees what the holder holds, by the row's path. */
    private interface Free {
        void run() throws Throwable;
    }

    private record Held(Read read, Free free) {}

    /** What a row may hold: an owned set, value and polynomial, each reading X. */
    private record Kit(AttributeSet set, ValueConst value, PolyFunc poly) {}

    private interface Arrange {
        Held make(Kit kit) throws Throwable;
    }

    private record Row(String name, Arrange arrange) {}

    private AttributeSet newSet() {
        AttributeSet set = natives.track(new AttributeSet(), AttributeSet::destroy);
        set.create();
        return set;
    }

    private Kit newKit() {
        AttributeSet set = newSet();
        set.addAttribute("X", X);
        ValueConst value = natives.track(new ValueConst(), ValueConst::delete);
        value.create();
        value.setValue(X);
        PolyFunc poly = natives.track(new PolyFunc(), PolyFunc::delete);
        poly.create();
        poly.setSize(1);
        poly.setCoeff(0, X);
        return new Kit(set, value, poly);
    }

    /** New sets, values and polynomials with X = 1000 + i in the memory just freed. */
    private void reuseFreedMemory() {
        for (int i = 0; i < 2000; i++) {
            AttributeSet set = newSet();
            set.addAttribute("X", 1000.0 + i);
            set.addAttribute("S", "reused-by-" + i);
            ValueConst value = natives.track(new ValueConst(), ValueConst::delete);
            value.create();
            value.setValue(1000.0 + i);
        }
    }

    private GridRect newGrid() {
        GridRect grid = natives.track(new GridRect(), GridRect::jniDestroy);
        grid.jniCreate(0, 0, 0, new double[] {1, 1, 1}, new double[] {1, 1}, new double[] {1, 1});
        return grid;
    }

    private static double largestX(GridRect grid) {
        double largest = 0.0;
        for (int id = 1; id <= grid.getNumCells(); id++)
            largest = Math.max(largest, grid.getCellById(id).getAttributes().getDouble("X"));
        return largest;
    }

    private ExtraCell newExtraCell(AttributeSet template) {
        ExtraCell cell = natives.track(new ExtraCell(), ExtraCell::jniDestroy);
        cell.jniCreate(template);
        return cell;
    }

    private EOS1 newModule() {
        EOS1 module = natives.track(new EOS1(), EOS1::delete);
        module.create();
        return module;
    }

    private TetradDoc newTetradDoc() {
        TetradDoc doc = natives.track(new TetradDoc(), TetradDoc::jniDelete);
        doc.jniInit();
        return doc;
    }

    private static double xOf(AttributeSet set) {
        return set == null ? 0.0 : set.getDouble("X");
    }

    private static double xOf(Object value) {
        return value == null ? 0.0 : ((ValueConst) value).getValue();
    }

    private static double xOf(PolyFunc poly) {
        return poly == null ? 0.0 : poly.getCoeff(0);
    }

    private List<Row> rows() {
        return List.of(
                // Parents named through a Java handle that went stale while the child lives.
                new Row("cells' parent, handles staled by jniInsertGridline", k -> {
                    GridRect grid = newGrid();
                    for (int id = 1; id <= grid.getNumCells(); id++)
                        grid.getCellById(id).getAttributes().setParent(k.set);
                    assertEquals(0, grid.jniInsertGridline(2, 1, 0.5));
                    return new Held(() -> largestX(grid), k.set::destroy);
                }),
                new Row("cells' parent, handles staled by jniDeleteGridline", k -> {
                    GridRect grid = newGrid();
                    for (int id = 1; id <= grid.getNumCells(); id++)
                        grid.getCellById(id).getAttributes().setParent(k.set);
                    assertEquals(0, grid.jniDeleteGridline(0, 1));
                    return new Held(() -> largestX(grid), k.set::destroy);
                }),
                new Row("a split cell's copy (the set cloned by jniInsertGridline)", k -> {
                    GridRect grid = newGrid();
                    grid.getCellByIndex(1, 1, 1).getAttributes().setParent(k.set);
                    assertEquals(0, grid.jniInsertGridline(0, 1, 0.5));
                    return new Held(() -> largestX(grid), k.set::destroy);
                }),
                new Row("an extra cell's set, its view staled by removeAllConnections", k -> {
                    ExtraCell cell = newExtraCell(newSet());
                    cell.getAttributes().setParent(k.set);
                    cell.removeAllConnections();
                    return new Held(() -> xOf(cell.getAttributes()), k.set::destroy);
                }),
                new Row("a T2React's set, the model moved with setT2React", k -> {
                    EOS1 first = newModule();
                    first.createT2React();
                    T2React model = first.getT2React();
                    model.getGlobals().setParent(k.set);
                    EOS1 second = newModule();
                    second.setT2React(model);
                    return new Held(() -> xOf(second.getT2React().getGlobals()), k.set::destroy);
                }),
                new Row("a set read through getAttributeSet, its holder created again", k -> {
                    AttributeSet holder = newSet();
                    AttributeSet inner = newSet();
                    holder.addAttribute("inner", inner);
                    holder.getAttributeSet("inner").setParent(k.set);
                    holder.create();
                    return new Held(() -> xOf(inner), k.set::destroy);
                }),
                new Row("a material from a MaterialIterator deleted after next()", k -> {
                    TetradDoc doc = newTetradDoc();
                    doc.jniCreateMaterial();
                    MaterialIterator walk = doc.getLegacyMaterialIterator();
                    walk.next().setParent(k.set);
                    walk.jniDelete();
                    return new Held(() -> {
                        MaterialIterator again = natives.peer(doc.getLegacyMaterialIterator());
                        return xOf(again.next());
                    }, k.set::destroy);
                }),
                new Row("a TETRAD material's parent, the material freed with its document first",
                        k -> {
                    TetradDoc doc = newTetradDoc();
                    AttributeSet holder = newSet();
                    holder.addAttribute("inner", doc.jniCreateMaterial());
                    holder.getAttributeSet("inner").setParent(k.set);
                    return new Held(() -> xOf(holder.getAttributeSet("inner")), () -> {
                        doc.jniDelete();
                        k.set.destroy();
                    });
                }),
                new Row("a clone's parent (cloneAttributes)", k -> {
                    AttributeSet original = newSet();
                    original.setParent(k.set);
                    AttributeSet copy = natives.track(original.cloneAttributes(), AttributeSet::destroy);
                    original.destroy();
                    return new Held(() -> xOf(copy), k.set::destroy);
                }),
                // Parents the library sets itself.
                new Row("an extra cell's own set (its template as parent)", k -> {
                    ExtraCell cell = newExtraCell(k.set);
                    return new Held(() -> xOf(cell.getAttributes()), k.set::destroy);
                }),
                new Row("an extra cell's material layer (the template's material as parent)", k -> {
                    AttributeSet template = newSet();
                    ToughConstants.setMaterial(template, k.set);
                    ExtraCell cell = newExtraCell(template);
                    return new Held(() -> xOf(ToughConstants.getMaterial(cell.getAttributes())),
                            k.set::destroy);
                }),
                new Row("a document's material as a parent", k -> {
                    TetradDoc doc = newTetradDoc();
                    AttributeSet material = doc.jniCreateMaterial();
                    material.addAttribute("X", X);
                    AttributeSet child = newSet();
                    child.setParent(material);
                    return new Held(() -> xOf(child), doc::jniDelete);
                }),
                // What Java read through a holder before the free and kept.
                new Row("a document's material kept as read through a child's parent", k -> {
                    TetradDoc doc = newTetradDoc();
                    AttributeSet material = doc.jniCreateMaterial();
                    material.addAttribute("X", X);
                    AttributeSet child = newSet();
                    child.setParent(material);
                    AttributeSet kept = child.getParent();
                    return new Held(() -> xOf(kept), doc::jniDelete);
                }),
                new Row("a set kept as read through addAttribute's holder", k -> {
                    AttributeSet holder = newSet();
                    holder.addAttribute("inner", k.set);
                    AttributeSet kept = holder.getAttributeSet("inner");
                    return new Held(() -> xOf(kept), k.set::destroy);
                }),
                new Row("a value kept as read through a parameter's setter", k -> {
                    AttributeSet holder = newSet();
                    ToughConstants.setPMX(holder, k.value);
                    Object kept = ToughConstants.getPMX(holder);
                    return new Held(() -> xOf(kept), k.value::delete);
                }),
                // Sets, values and polynomials that sets, lists and modules hold.
                new Row("a set given with addAttribute", k -> {
                    AttributeSet holder = newSet();
                    holder.addAttribute("inner", k.set);
                    return new Held(() -> {
                        AttributeSet inner = holder.getAttributeSet("inner");
                        if (inner == null) assertFalse(holder.toMap().containsKey("inner"));
                        return xOf(inner);
                    }, k.set::destroy);
                }),
                new Row("a parameter's setter (a set)", k -> {
                    AttributeSet holder = newSet();
                    ToughConstants.setMaterial(holder, k.set);
                    return new Held(() -> xOf(ToughConstants.getMaterial(holder)), k.set::destroy);
                }),
                new Row("a parameter's setter (a value)", k -> {
                    AttributeSet holder = newSet();
                    ToughConstants.setPMX(holder, k.value);
                    return new Held(() -> xOf(ToughConstants.getPMX(holder)), k.value::delete);
                }),
                new Row("setLogicalVar of a module other than TMVOC", k -> {
                    EOS1 module = newModule();
                    AttributeSet holder = newSet();
                    module.setLogicalVar(holder, 1, k.value);
                    return new Held(() -> xOf(module.getLogicalVar(holder, 1)), k.value::delete);
                }),
                new Row("setCompBCAttr", k -> {
                    EOS1 module = newModule();
                    AttributeSet holder = newSet();
                    module.setCompBCAttr(holder, 0, k.set);
                    return new Held(() -> xOf(module.getCompBCAttr(holder, 0)), k.set::destroy);
                }),
                new Row("setPolyFuncParam", k -> {
                    HYDRATE module = natives.track(new HYDRATE(), HYDRATE::delete);
                    module.create();
                    AttributeSet holder = newSet();
                    module.setPolyFuncParam(holder, 5, k.poly);
                    return new Held(() -> xOf(module.getPolyFuncParam(holder, 5)), k.poly::delete);
                }),
                new Row("AttrVector.add", k -> {
                    EOS1 module = newModule();
                    module.createT2React();
                    AttrVector zones = module.getT2React().getZones(0);
                    zones.add(k.set);
                    return new Held(() -> zones.size() == 0 ? 0.0 : xOf(zones.get(0)),
                            k.set::destroy);
                }),
                new Row("setMapEntry (the entry)", k -> {
                    EOS1 module = newModule();
                    module.createT2React();
                    T2React model = module.getT2React();
                    AttributeSet zone = newSet();
                    AttributeSet comp = newSet();
                    model.setMapEntry(zone, comp, k.set);
                    return new Held(() -> xOf(model.getMapEntry(zone, comp)), k.set::destroy);
                }));
    }

    private void check(Row row) throws Throwable {
        Held held = row.arrange.make(newKit());
        assertEquals(X, held.read.x(), row.name + ": before the free");
        held.free.run();
        reuseFreedMemory();
        double after;
        try {
            after = held.read.x();
        } catch (IllegalStateException stale) {
            return;
        }
        assertEquals(0.0, after, row.name + ": after the free");
    }

    @Test
    void aHolderReadAfterItsHeldObjectIsFreedAnswersACutValue() {
        assertAll(rows().stream().map(row -> () -> check(row)));
    }

    /** setParent on one thread while the parent's destroy runs on another: the child never keeps it. */
    @Test
    void aParentDestroyedWhileItIsGivenIsNeverKept() throws Exception {
        for (int round = 0; round < 200; round++) {
            AttributeSet child = newSet();
            AttributeSet parent = newSet();
            parent.addAttribute("X", X);
            CyclicBarrier start = new CyclicBarrier(2);
            Thread giver = new Thread(() -> {
                try {
                    start.await();
                    child.setParent(parent);
                } catch (IllegalStateException gone) {
                    // The parent went first.
                } catch (Exception e) {
                    throw new AssertionError(e);
                }
            });
            giver.start();
            try {
                start.await();
            } catch (Exception e) {
                throw new AssertionError(e);
            }
            parent.destroy();
            giver.join();
            for (int i = 0; i < 20; i++) newSet().addAttribute("X", 1000.0 + i);
            assertEquals(0.0, child.getDouble("X"), "round " + round);
            assertNull(child.getParent());
        }
    }

    /**
     * What the library makes for a set is the set's own: setState's values, initAllVars'
     * polynomials, a value handed to a TMVOC set and a clone's copies go when replaced or with the
     * set, and what Java read of them goes stale with them instead of naming freed memory.
     */
    @Test
    void whatASetOwnsGoesWhenReplacedAndItsViewsGoStale() {
        EOS1 module = newModule();
        AttributeSet set = newSet();
        assertEquals(true, module.setState(set, new double[] {1.0e5, 20.0}));
        ValueConst first = (ValueConst) module.getLogicalVar(set, 1);
        assertEquals(1.0e5, first.getValue());
        assertEquals(true, module.setState(set, new double[] {2.0e5, 21.0}));
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, first::getValue);
        assertEquals(2.0e5, ((ValueConst) module.getLogicalVar(set, 1)).getValue());

        TMVOC voc = natives.track(new TMVOC(), TMVOC::delete);
        voc.create();
        AttributeSet vocSet = newSet();
        ValueConst given = natives.track(new ValueConst(), ValueConst::delete);
        given.create();
        given.setValue(3.0);
        voc.setP(vocSet, given);
        assertEquals(3.0, ((ValueConst) voc.getP(vocSet)).getValue());
        voc.setP(vocSet, given);  // again: still the set's own
        assertEquals(3.0, given.getValue());
        vocSet.destroy();
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, given::getValue);

        // A clone copies what the set owns (the module's values) and holds what it holds.
        AttributeSet source = newSet();
        assertEquals(true, module.setState(source, new double[] {4.0e5, 22.0}));
        AttributeSet inner = newSet();
        inner.addAttribute("X", X);
        source.addAttribute("inner", inner);
        AttributeSet copy = source.cloneAttributes();
        ValueConst copiedValue = (ValueConst) module.getLogicalVar(copy, 1);
        assertEquals(4.0e5, copiedValue.getValue());
        AttributeSet held = copy.getAttributeSet("inner");
        held.addAttribute("Y", 2.0);
        assertEquals(2.0, inner.getDouble("Y"), "the clone holds the same set");
        copy.destroy();
        reuseFreedMemory();
        assertThrows(IllegalStateException.class, copiedValue::getValue);
        assertEquals(4.0e5, ((ValueConst) module.getLogicalVar(source, 1)).getValue());
        assertEquals(X, inner.getDouble("X"));
        assertEquals(X, source.getAttributeSet("inner").getDouble("X"));
    }
}
