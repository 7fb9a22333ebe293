package vandrile.legacy.eos;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.HandleTestSupport;
import vandrile.core.NativeLibrary;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueLinear2D;
import vandrile.legacy.value.ValueLinear3D;
import vandrile.legacy.value.ValueTable1D;

class ModuleNativesTest {
    private final List<AttributeSet> sets = new ArrayList<>();
    private final List<AbstractEOS> modules = new ArrayList<>();

    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    private AttributeSet newSet() {
        AttributeSet set = new AttributeSet();
        set.create();
        sets.add(set);
        return set;
    }

    private <M extends AbstractEOS> M track(M module) {
        modules.add(module);
        return module;
    }

    @AfterEach
    void free() {
        for (AbstractEOS module : modules) module.delete();
        for (AttributeSet set : sets) set.destroy();
    }

    @Test
    void importEncodesAndReadsBackThroughTheModule() {
        EOS3 module = track(new EOS3());
        module.create();
        AttributeSet cell = newSet();
        assertTrue(module.setState(cell, new double[] {1e5, 10.4, 20}));
        assertEquals(1, module.getVarFormat(cell));
        assertTrue(module.isVarFormatDefined(cell));
        ValueConst saturation = (ValueConst) module.getLogicalVar(cell, 3);
        assertEquals(0.4, saturation.getValue(), 1e-12);
        // The encoded primary variable is a copy the Java object owns.
        ValueConst encoded = (ValueConst) module.getStateVar(cell, 2);
        assertEquals(10.4, encoded.getValue(), 1e-12);
        assertNotEquals(saturation.d_peerObj, encoded.d_peerObj);
        encoded.delete();
        assertEquals(0L, encoded.d_peerObj);
        // A stored value comes back as a wrapper, whose delete frees nothing.
        ValueConst pressure = (ValueConst) module.getStateVar(cell, 1);
        pressure.delete();
        assertEquals(1e5, ((ValueConst) module.getStateVar(cell, 1)).getValue());

        assertFalse(module.setState(cell, new double[] {1e5, 10.4}), "EOS3 takes three values");
        assertEquals(3, module.getNumStateVars());
        assertEquals("Hydrogen", track(newEos5()).getComponentName(2));
        assertEquals("Gas Saturation", module.getLogicalVarName(3));
        assertEquals("", module.getLogicalVarName(9));
        assertEquals(4, module.getNumLogicalVars());
        module.setMode(2);
        assertEquals(2, module.getMode());
        assertEquals(8, module.getNB());
        assertTrue(module.getMolDiffusion());
        assertEquals(2, module.getNK());
        assertEquals(2, module.getNumComponents());
        assertEquals(2, module.getNEQ());
        assertEquals(2, module.getNPH());
        assertArrayEquals(new int[0], module.getStateVars(0, 0));
        module.removeVarFormat(cell);
        assertFalse(module.isVarFormatDefined(cell));
    }

    private static EOS5 newEos5() {
        EOS5 module = new EOS5();
        module.create();
        return module;
    }

    @Test
    void eachValueKindGoesInAndComesBackAsItsClass() {
        EOS1 module = track(new EOS1());
        module.create();
        AttributeSet set = newSet();
        ValueConst constant = new ValueConst();
        constant.create();
        ValueTable1D table = new ValueTable1D();
        table.create();
        ValueLinear3D space = new ValueLinear3D();
        space.create();
        ValueLinear2D plane = new ValueLinear2D();
        plane.create();
        try {
            constant.setValue(3.5);
            table.setData(2, new double[] {0, 10}, new double[] {1, 2});
            space.setValue(1, 0, 0, 1);
            plane.setValue(2, 0, 0);
            module.setLogicalVar(set, 1, constant);
            module.setLogicalVar(set, 2, table);
            module.setLogicalVar(set, 3, space);
            module.setLogicalVar(set, 4, plane);
            assertEquals(3.5, assertInstanceOf(ValueConst.class, module.getLogicalVar(set, 1)).getValue());
            assertEquals(1.5, assertInstanceOf(ValueTable1D.class, module.getLogicalVar(set, 2)).getValue(5));
            assertEquals(3.0, assertInstanceOf(ValueLinear3D.class, module.getLogicalVar(set, 3)).getValue(0, 0, 2));
            assertEquals(2.0, assertInstanceOf(ValueLinear2D.class, module.getLogicalVar(set, 4)).getValue());
            assertTrue(module.isLogicalVarDefined(set, 4));
            module.removeLogicalVar(set, 4);
            assertFalse(module.isLogicalVarDefined(set, 4));
            module.setLogicalVar(set, 4, null);
            assertNull(module.getLogicalVar(set, 4));
            assertThrows(IllegalArgumentException.class, () -> module.setLogicalVar(set, 1, "text"));
        } finally {
            set.destroy();
            sets.remove(set);
            constant.delete();
            table.delete();
            space.delete();
            plane.delete();
        }
    }

    @Test
    void sourcesWellsAndTheDiffusionTable() {
        EOS7 module = track(new EOS7());
        module.create();
        AttributeSet set = newSet();
        AttributeSet well = newSet();
        module.setCompWellAttr(set, 2, well);
        assertEquals(well.d_peerObj, module.getCompWellAttr(set, 2).d_peerObj);
        assertNull(module.getCompBCAttr(set, 2));
        assertTrue(module.isCompWellDefined(set, 2));
        module.setCompBCAttr(set, 0, well);
        assertTrue(module.isCompBCDefined(set, 0));
        module.removeCompBC(set, 0);
        module.removeCompWell(set, 2);
        assertFalse(module.isCompWellDefined(set, 2) || module.isCompBCDefined(set, 0));

        assertTrue(module.setDiffuseFactor(2, 1, 0.25));
        assertEquals(0.25, module.getDiffuseFactor(2, 1));
        assertThrows(Exception.class, () -> module.setDiffuseFactor(3, 0, 1.0));
        assertThrows(Exception.class, () -> module.getDiffuseFactor(0, -1));

        module.setBrineProps(2);
        assertEquals(2, module.getBrineProps());
        module.createT2React();
        assertNull(module.getT2React(), "EOS7 attaches no TOUGHREACT model");
    }

    @Test
    void nullArgumentsAndModulesWithoutPeerRaise() {
        EOS2 module = track(new EOS2());
        module.create();
        AttributeSet set = newSet();
        assertThrows(NullPointerException.class, () -> module.initAllVars(null));
        assertThrows(NullPointerException.class, () -> module.setState(set, null));
        assertThrows(NullPointerException.class, () -> module.getStateVar(null, 1));
        assertThrows(NullPointerException.class, () -> module.setCompWellAttr(null, 0, set));
        AttributeSet destroyed = new AttributeSet();
        assertThrows(NullPointerException.class, () -> module.getVarFormat(destroyed));
        EOS9 unbound = new EOS9();
        assertThrows(IllegalStateException.class, () -> unbound.getNK());
        assertThrows(IllegalStateException.class, () -> unbound.getRefco());

        EOS4 owned = new EOS4();
        owned.create();
        owned.delete();
        assertEquals(0L, owned.d_peerObj);
        owned.delete();
    }

    @Test
    void eos9ReferenceProperties() {
        EOS9 module = track(new EOS9());
        module.create();
        assertEquals(15.0, module.getWaterProperty(1));
        assertFalse(module.isDefinedWaterProperty(5));
        module.setWaterProperty(5, 2.1);
        assertEquals(2.1, module.getWaterProperty(5));
        module.removeWaterProperty(5);
        assertFalse(module.isDefinedWaterProperty(5));
        assertEquals(0.0, module.getWaterProperty(7));
        module.setWaterProperty(-1, 3.0);
        assertNotNull(module.getRefco());
        assertEquals(module.getRefco().d_peerObj, module.getRefco().d_peerObj);
        AttributeSet cell = newSet();
        assertTrue(module.setState(cell, new double[] {-5000}));
        ValueConst negative = (ValueConst) module.getStateVar(cell, 1);
        assertEquals(-5000.0, negative.getValue());
        negative.delete();
        assertFalse(module.setState(cell, new double[] {50000}));
    }

    @Test
    void toughreactModelListsEntriesAndMechanisms() {
        EOS1 module = track(new EOS1());
        module.create();
        assertNull(module.getT2React());
        module.createT2React();
        T2React model = module.getT2React();
        assertNotNull(model);
        assertNotSame(model, module.getT2React());
        assertEquals(model.d_peerObj, module.getT2React().d_peerObj);
        assertNotEquals(0L, model.getGlobals().d_peerObj);
        assertNotEquals(0L, model.getNullAttr().d_peerObj);

        AttributeSet zone = newSet();
        AttributeSet species = newSet();
        AttributeSet entry = newSet();
        AttrVector zones = model.getZones(0);
        zones.add(zone);
        assertEquals(1, model.getZones(0).size());
        assertEquals(zone.d_peerObj, zones.get(0).d_peerObj);
        model.getChemComps(0).add(species);
        assertThrows(IllegalArgumentException.class, () -> model.getZones(8));
        assertThrows(IllegalArgumentException.class, () -> model.getChemComps(-1));
        assertThrows(IndexOutOfBoundsException.class, () -> zones.get(1));
        assertThrows(IndexOutOfBoundsException.class, () -> zones.remove(-1));
        assertThrows(NullPointerException.class, () -> zones.add(null));

        assertNull(model.getMapEntry(zone, species), "a pair without entry gives null");
        model.setMapEntry(zone, species, entry);
        assertEquals(entry.d_peerObj, model.getMapEntry(zone, species).d_peerObj);
        model.removeMapEntry(species, zone);
        assertNotNull(model.getMapEntry(zone, species));
        model.setMapEntry(zone, species, null);
        assertNull(model.getMapEntry(zone, species));
        assertThrows(NullPointerException.class, () -> model.getMapEntry(null, species));

        assertNull(model.getAddMechs(species));
        model.createAddMechs(species);
        AttrVector mechanisms = model.getAddMechs(species);
        mechanisms.add(entry);
        model.createAddMechs(species);
        assertEquals(1, model.getAddMechs(species).size());
        model.removeAddMechs(species);
        assertNull(model.getAddMechs(species));
        assertEquals(0, mechanisms.size(), "a dropped list reads as empty");
        zones.remove(0);
        assertEquals(0, zones.size());

        // A model moved to another module leaves the first.
        EOS4 other = track(new EOS4());
        other.create();
        other.setT2React(model);
        assertNull(module.getT2React());
        assertEquals(model.d_peerObj, other.getT2React().d_peerObj);
        other.setT2React(model);
        assertEquals(model.d_peerObj, other.getT2React().d_peerObj, "given again, it stays");
        module.setT2React(model);
        assertEquals(model.d_peerObj, module.getT2React().d_peerObj);
        assertNull(other.getT2React());
    }

    /** What Java read through a model: the model object, a set and a list of it. */
    private record ReadThrough(T2React model, AttributeSet globals, AttrVector zones, long address) {
        static ReadThrough of(AbstractEOS module) {
            T2React model = module.getT2React();
            return new ReadThrough(model, model.getGlobals(), model.getZones(0),
                    HandleTestSupport.addressOf(model.d_peerObj));
        }

        void assertStaleAndFreed(String what) {
            assertThrows(IllegalStateException.class, model::getGlobals, what);
            assertThrows(IllegalStateException.class, () -> model.getZones(1), what);
            assertThrows(IllegalStateException.class, globals::getParent, what);
            assertThrows(IllegalStateException.class, zones::size, what);
            assertEquals(0, HandleTestSupport.liveHandles(
                    new long[] {model.d_peerObj, globals.d_peerObj, zones.d_peerObj}), what);
            assertFreed(1, what);
        }

        void assertLive(int zoneCount, String what) {
            assertEquals(zoneCount, model.getZones(0).size(), what);
            assertEquals(zoneCount, zones.size(), what);
            assertNotEquals(0L, model.getGlobals().d_peerObj, what);
            assertFreed(0, what);
        }

        // Under the address sanitizer, whether the model's memory was freed.
        void assertFreed(int freed, String what) {
            int answer = HandleTestSupport.isFreed(address);
            if (answer >= 0) assertEquals(freed, answer, what);
        }
    }

    /**
     * A model the module drops (created again, replaced by another module's, detached) is freed,
     * as the module's delete would free it, and what Java read through it goes stale; one that
     * moved to another module first is that module's and stays. A TMVOC takes no model.
     */
    @Test
    void aReplacedOrDetachedModelIsFreedAndWhatWasReadThroughItGoesStale() {
        HandleTestSupport.load();
        AttributeSet zone = newSet();
        EOS1 module = track(new EOS1());
        module.create();
        EOS4 other = track(new EOS4());
        other.create();

        module.createT2React();
        ReadThrough first = ReadThrough.of(module);
        first.zones.add(zone);
        module.createT2React();
        first.assertStaleAndFreed("created again");
        ReadThrough second = ReadThrough.of(module);
        second.assertLive(0, "the new model");
        second.zones.add(zone);

        // Another module's model replaces this one's.
        other.createT2React();
        ReadThrough given = ReadThrough.of(other);
        AttributeSet givenGlobals = given.model.getGlobals();
        module.setT2React(given.model);
        second.assertStaleAndFreed("replaced by another module's");
        assertNull(other.getT2React());
        assertThrows(IllegalStateException.class, givenGlobals::getParent, "read through EOS4");
        assertEquals(given.model.d_peerObj, module.getT2React().d_peerObj);
        given.model.getZones(0).add(zone);
        assertEquals(1, module.getT2React().getZones(0).size());
        assertEquals(zone.d_peerObj, module.getT2React().getZones(0).get(0).d_peerObj);

        // Detached.
        ReadThrough detached = ReadThrough.of(module);
        module.setT2React(null);
        assertNull(module.getT2React());
        detached.assertStaleAndFreed("detached");
        assertThrows(IllegalStateException.class, () -> other.setT2React(detached.model));
        assertNull(other.getT2React(), "a stale model moves nowhere");
        module.setT2React(null);
        assertNull(module.getT2React());

        // Moved away first: the next replace frees nothing of it.
        module.createT2React();
        ReadThrough moved = ReadThrough.of(module);
        moved.zones.add(zone);
        other.setT2React(moved.model);
        module.createT2React();
        moved = ReadThrough.of(other);
        moved.assertLive(1, "moved to EOS4 before the replace");
        module.setT2React(null);
        moved.assertLive(1, "moved to EOS4 before the detach");
        ReadThrough third = ReadThrough.of(other);
        other.delete();
        third.assertStaleAndFreed("deleted with EOS4");

        // A TMVOC takes no model: the model stays with its module.
        TMVOC tmvoc = track(new TMVOC());
        tmvoc.create();
        module.createT2React();
        ReadThrough kept = ReadThrough.of(module);
        tmvoc.setT2React(kept.model);
        tmvoc.createT2React();
        tmvoc.setT2React(null);
        assertNull(tmvoc.getT2React());
        kept.assertLive(0, "offered to a TMVOC");
        assertEquals(kept.model.d_peerObj, module.getT2React().d_peerObj);
        assertNotEquals(0L, zone.d_peerObj, "the sets the lists held are their own");
        assertEquals(1, HandleTestSupport.liveHandles(new long[] {zone.d_peerObj}));
    }

    @Test
    void aWalkByIndexAnswersTheSetsLeftAfterSomeAreDestroyed() {
        EOS1 module = track(new EOS1());
        module.create();
        module.createT2React();
        AttrVector zones = module.getT2React().getZones(2);
        AttributeSet[] sets = new AttributeSet[5];
        for (int i = 0; i < sets.length; i++) {
            sets[i] = newSet();
            zones.add(sets[i]);
        }
        sets[1].destroy();
        sets[4].destroy();
        assertEquals(3, zones.size());
        long[] left = {sets[0].d_peerObj, sets[2].d_peerObj, sets[3].d_peerObj};
        for (int i = 0; i < zones.size(); i++) assertEquals(left[i], zones.get(i).d_peerObj);
        assertThrows(IndexOutOfBoundsException.class, () -> zones.get(3));
        assertThrows(IndexOutOfBoundsException.class, () -> zones.remove(3));
        zones.remove(1);
        sets[0].destroy();
        assertEquals(1, zones.size());
        assertEquals(sets[3].d_peerObj, zones.get(0).d_peerObj);
    }
}
