package vandrile.legacy.nmt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import java.util.function.Function;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.EOS9;
import vandrile.legacy.eos.HYDRATE;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueLinear2D;

class AttributeSetNativesTest {
    private final List<AttributeSet> owned = new ArrayList<>();
    private final List<ExtraCell> extraCells = new ArrayList<>();

    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    private AttributeSet newSet() {
        AttributeSet set = new AttributeSet();
        set.create();
        owned.add(set);
        return set;
    }

    @AfterEach
    void free() {
        for (ExtraCell cell : extraCells) cell.jniDestroy();
        for (AttributeSet set : owned) set.destroy();
    }

    @Test
    void attributesOfEachTypeThroughTheParentChain() {
        AttributeSet parent = newSet();
        AttributeSet child = newSet();
        AttributeSet inner = newSet();
        child.setParent(parent);
        parent.addAttribute("porosity", 0.25);
        parent.addAttribute("count", 7);
        parent.addAttribute("name", "Sand \u00e9t\u00e9 \u6c34");
        parent.addAttribute("inner", inner);
        child.addAttribute("count", 9);

        assertEquals(0.25, child.getDouble("porosity"));
        assertFalse(child.isDefined("porosity"), "isDefined sees the set's own attributes only");
        assertTrue(parent.isDefined("porosity"));
        assertEquals(9, child.getInt("count"));
        assertEquals(7, parent.getInt("count"));
        assertEquals("Sand \u00e9t\u00e9 \u6c34", child.getString("name"));
        assertEquals(inner.d_peerObj, child.getAttributeSet("inner").d_peerObj);
        assertEquals(parent.d_peerObj, child.getParent().d_peerObj);
        assertNull(parent.getParent());

        // Absent names read as the stores' defaults.
        assertEquals("", child.getString("absent"));
        assertEquals(0.0, child.getDouble("absent"));
        assertEquals(0, child.getInt("absent"));
        assertNull(child.getAttributeSet("absent"));
        child.addAttribute("none", (AttributeSet) null);
        assertNull(child.getAttributeSet("none"));

        // Another type than the getter reads is refused, never reinterpreted.
        assertThrows(IllegalArgumentException.class, () -> child.getDouble("count"));
        assertThrows(IllegalArgumentException.class, () -> child.getInt("porosity"));
        assertThrows(IllegalArgumentException.class, () -> child.getString("inner"));
        assertThrows(IllegalArgumentException.class, () -> child.getAttributeSet("name"));
        assertThrows(NullPointerException.class, () -> child.getDouble(null));
        assertThrows(NullPointerException.class, () -> child.addAttribute("text", (String) null));

        child.removeAttribute("count");
        assertEquals(7, child.getInt("count"), "the parent's value shows through again");
        child.setParent(null);
        assertNull(child.getParent());
        assertNull(child.getAttributeSet("inner"), "the former parent's sets are no longer found");

        child.beginMod();
        child.addAttribute("a", 1);
        child.addAttribute("b", 2.0);
        child.endMod();
        child.endMod();
        assertEquals(1, child.getInt("a"));
        assertEquals(2.0, child.getDouble("b"));
    }

    @Test
    void cloneOwnsACopyAndWrappersFreeNothing() {
        AttributeSet parent = newSet();
        AttributeSet set = newSet();
        set.setParent(parent);
        parent.addAttribute("shared", 1.5);
        set.addAttribute("own", 3);

        AttributeSet copy = set.cloneAttributes();
        assertNotEquals(set.d_peerObj, copy.d_peerObj);
        assertEquals(3, copy.getInt("own"));
        assertEquals(1.5, copy.getDouble("shared"), "the copy keeps the parent");
        copy.addAttribute("own", 4);
        assertEquals(3, set.getInt("own"));
        copy.destroy();
        assertEquals(0L, copy.d_peerObj);
        copy.destroy();

        // Deleting the objects getters made leaves the sets alive.
        AttributeSet inner = newSet();
        set.addAttribute("inner", inner);
        set.getParent().destroy();
        set.getAttributeSet("inner").destroy();
        ((AttributeSet) set.toMap().get("inner")).destroy();
        EOS1 module = new EOS1();
        module.create();
        try {
            module.createT2React();
            T2React model = module.getT2React();
            AttrVector zones = model.getZones(0);
            zones.add(inner);
            zones.get(0).destroy();
            assertEquals(inner.d_peerObj, zones.get(0).d_peerObj);
            assertThrows(IndexOutOfBoundsException.class, () -> zones.get(1));
            assertThrows(IndexOutOfBoundsException.class, () -> zones.get(-1));
            model.getGlobals().destroy();
            model.getGlobals().addAttribute("still", 1);
            assertEquals(1, model.getGlobals().getInt("still"));
        } finally {
            module.delete();
        }
        EOS9 eos9 = new EOS9();
        eos9.create();
        try {
            eos9.getRefco().destroy();
            eos9.setWaterProperty(1, 20.0);
            assertEquals(20.0, eos9.getWaterProperty(1), "the module's reference set lives on");
        } finally {
            eos9.delete();
        }
        assertEquals(1.5, set.getDouble("shared"));
        inner.addAttribute("alive", 1);
        assertEquals(1, set.getAttributeSet("inner").getInt("alive"));

        AttributeSet unbound = new AttributeSet();
        assertNull(unbound.getParent());
        assertThrows(IllegalStateException.class, () -> unbound.getInt("x"));
        unbound.destroy();
    }

    @Test
    void attrVectorRemoveMovesLaterEntriesDown() {
        EOS1 module = new EOS1();
        module.create();
        try {
            module.createT2React();
            AttrVector list = module.getT2React().getChemComps(0);
            AttributeSet[] sets = {newSet(), newSet(), newSet()};
            for (AttributeSet s : sets) list.add(s);
            list.remove(0);
            assertEquals(2, list.size());
            assertEquals(sets[1].d_peerObj, list.get(0).d_peerObj);
            assertEquals(sets[2].d_peerObj, list.get(1).d_peerObj);
            assertThrows(IndexOutOfBoundsException.class, () -> list.remove(2));
        } finally {
            module.delete();
        }
    }

    @Test
    void toMapGivesTheOwnAttributesInTheirJavaForms() {
        AttributeSet set = newSet();
        assertTrue(set.toMap().isEmpty());
        AttributeSet parent = newSet();
        parent.addAttribute("fromParent", 1);
        set.setParent(parent);
        AttributeSet inner = newSet();
        ValueConst constant = new ValueConst();
        constant.create();
        ValueLinear2D plane = new ValueLinear2D();
        plane.create();
        PolyFunc poly = new PolyFunc();
        poly.create();
        EOS1 module = new EOS1();
        module.create();
        HYDRATE hydrate = new HYDRATE();
        hydrate.create();
        try {
            hydrate.setPolyFuncParam(set, 5, poly);
            set.addAttribute("i", 4);
            set.addAttribute("d", 0.5);
            set.addAttribute("s", "text");
            set.addAttribute("set", inner);
            set.addAttribute("none", (AttributeSet) null);
            constant.setValue(2.5);
            module.setLogicalVar(set, 1, constant);
            module.setLogicalVar(set, 2, plane);
            Map<String, Object> map = set.toMap();
            assertEquals(8, map.size(), map.toString());
            assertEquals(poly.d_peerObj,
                    assertInstanceOf(PolyFunc.class, map.get("TOUGH_HYDRATE_MOLF")).d_peerObj);
            assertFalse(map.containsKey("fromParent"));
            assertEquals(4, map.get("i"));
            assertEquals(0.5, map.get("d"));
            assertEquals("text", map.get("s"));
            assertEquals(inner.d_peerObj, assertInstanceOf(AttributeSet.class, map.get("set")).d_peerObj);
            assertEquals(0L, assertInstanceOf(AttributeSet.class, map.get("none")).d_peerObj);
            assertEquals(2.5, assertInstanceOf(ValueConst.class, map.get("EOS_VAR_1")).getValue());
            assertEquals(plane.d_peerObj, assertInstanceOf(ValueLinear2D.class, map.get("EOS_VAR_2")).d_peerObj);
        } finally {
            set.removeAttribute("EOS_VAR_1");
            set.removeAttribute("EOS_VAR_2");
            set.removeAttribute("TOUGH_HYDRATE_MOLF");
            module.delete();
            hydrate.delete();
            constant.delete();
            plane.delete();
            poly.delete();
        }
    }

    /**
     * A parent that its Java object destroys, or creates again, is freed: every set that named it
     * (through setParent, as the clone of such a set, or as the own set of an extra cell made on it
     * as template) loses it first and answers from its own attributes, never from the freed set nor
     * from a set made later in its memory. A set that has named another parent since, or that was
     * destroyed before, is left alone.
     */
    @Test
    void setsLoseAParentThatItsObjectFrees() {
        record Ending(String name, Consumer<AttributeSet> free) {}
        record Child(String name, Function<AttributeSet, AttributeSet> make) {}
        List<Ending> endings = List.of(new Ending("destroyed", AttributeSet::destroy),
                new Ending("created again", AttributeSet::create));
        List<Child> children = List.of(
                new Child("setParent", parent -> {
                    AttributeSet child = newSet();
                    child.setParent(parent);
                    return child;
                }),
                new Child("a clone", parent -> {
                    AttributeSet original = newSet();
                    original.setParent(parent);
                    AttributeSet copy = original.cloneAttributes();
                    owned.add(copy);
                    original.destroy();
                    return copy;
                }),
                new Child("an extra cell's own set", parent -> {
                    ExtraCell cell = new ExtraCell();
                    cell.jniCreate(parent);
                    extraCells.add(cell);
                    return cell.getAttributes();
                }));
        for (Ending ending : endings) {
            for (Child kind : children) {
                String name = kind.name + ", the parent " + ending.name;
                AttributeSet parent = newSet();
                parent.addAttribute("porosity", 0.25);
                parent.addAttribute("rock", "sand");
                AttributeSet child = kind.make.apply(parent);
                child.addAttribute("own", 4);
                assertEquals(0.25, child.getDouble("porosity"), name);
                child.getParent().destroy();
                assertEquals("sand", child.getString("rock"),
                        name + ": a wrapper's destroy cuts nothing");

                ending.free.accept(parent);
                // Sets made in the memory the parent leaves.
                for (int i = 0; i < 1000; ++i) {
                    AttributeSet later = newSet();
                    later.addAttribute("porosity", 7.0);
                    later.addAttribute("rock", "clay");
                }
                assertNull(child.getParent(), name);
                assertEquals(0.0, child.getDouble("porosity"), name);
                assertEquals("", child.getString("rock"), name);
                assertEquals(4, child.getInt("own"), name);
            }
        }

        AttributeSet parent = newSet();
        AttributeSet other = newSet();
        other.addAttribute("porosity", 0.5);
        AttributeSet moved = newSet();
        moved.setParent(parent);
        moved.setParent(other);
        AttributeSet gone = newSet();
        gone.setParent(parent);
        gone.destroy();
        parent.destroy();
        assertEquals(other.d_peerObj, moved.getParent().d_peerObj);
        assertEquals(0.5, moved.getDouble("porosity"));
    }
}
