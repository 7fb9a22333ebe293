package vandrile.legacy.eos;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueContour3D;
import vandrile.legacy.value.ValueLinear2D;
import vandrile.legacy.value.ValueLinear3D;
import vandrile.legacy.value.ValueTable1D;

/** The natives of the T2VOC and TMVOC classes. */
class VocModulesTest {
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

    private T2VOC newT2voc() {
        T2VOC module = new T2VOC();
        module.create();
        modules.add(module);
        return module;
    }

    private TMVOC newTmvoc() {
        TMVOC module = new TMVOC();
        module.create();
        modules.add(module);
        return module;
    }

    @AfterEach
    void free() {
        for (AbstractEOS module : modules) module.delete();
        for (AttributeSet set : sets) set.destroy();
    }

    /** The property names of the class's double getters with the given parameter count. */
    private static List<String> properties(Class<?> moduleClass, int parameters) {
        List<String> names = new ArrayList<>();
        for (Method method : moduleClass.getDeclaredMethods()) {
            if (!Modifier.isNative(method.getModifiers()) || !method.getName().startsWith("get")) continue;
            if (method.getReturnType() != double.class || method.getParameterCount() != parameters) continue;
            if (method.getParameterTypes()[0] != AttributeSet.class) continue;
            String name = method.getName().substring(3);
            if (name.equals(name.toUpperCase())) names.add(name);
        }
        return names;
    }

    @Test
    void t2vocPropertiesLiveInTheSetChain() throws Exception {
        T2VOC module = newT2voc();
        AttributeSet parent = newSet();
        AttributeSet child = newSet();
        child.setParent(parent);
        module.initAllVars(parent);
        assertEquals("Acetone (STD)", module.getVOCName(child));
        assertEquals(508.1, module.getTCRIT(child));

        List<String> names = properties(T2VOC.class, 1);
        assertEquals(33, names.size(), names.toString());
        double value = 1.0;
        for (String name : names) {
            Method get = T2VOC.class.getMethod("get" + name, AttributeSet.class);
            Method set = T2VOC.class.getMethod("set" + name, AttributeSet.class, double.class);
            set.invoke(module, parent, value);
            assertEquals(value, get.invoke(module, child), name + " through the parent");
            set.invoke(module, child, value + 0.5);
            assertEquals(value + 0.5, get.invoke(module, child), name);
            assertEquals(value, get.invoke(module, parent), name + " stays in the parent");
            value += 1.0;
        }
        module.setHENRY(child, 2.5);
        module.setHENRY(child, 3.5);
        assertEquals(3.5, module.getHENRY(child));
        module.setVOCName(child, "Toluol \u00e4\u00f6 \u6c34");
        assertEquals("Toluol \u00e4\u00f6 \u6c34", module.getVOCName(child));
        assertEquals("", module.getVOCName(newSet()));
        assertThrows(NullPointerException.class, () -> module.getAMO(null));
        assertThrows(NullPointerException.class, () -> module.setVOCName(child, null));

        // The component-well natives of this class were never bound; AbstractEOS's serve it.
        AttributeSet well = newSet();
        assertThrows(UnsatisfiedLinkError.class, () -> module.getCompWellAttr(child, 2));
        assertThrows(UnsatisfiedLinkError.class, () -> module.setCompWellAttr(child, 2, well));
        assertThrows(UnsatisfiedLinkError.class, () -> module.isCompWellDefined(child, 2));
        assertThrows(UnsatisfiedLinkError.class, () -> module.removeCompWell(child, 2));
        TMVOC tmvoc = newTmvoc();
        assertNull(tmvoc.getCompWellAttr(child, 2));
        tmvoc.setCompWellAttr(child, 2, well);
        assertEquals(well.d_peerObj, tmvoc.getCompWellAttr(child, 2).d_peerObj);

        // A module of another kind is refused by the class's own natives.
        T2VOC wrong = new T2VOC();
        wrong.d_peerObj = tmvoc.d_peerObj;
        assertThrows(IllegalStateException.class, () -> wrong.getTCRIT(child));
    }

    @Test
    void t2vocSaturationsAFormatImpliesBelongToTheCaller() {
        T2VOC module = newT2voc();
        AttributeSet set = newSet();
        module.initAllVars(set);
        ValueConst water = assertInstanceOf(ValueConst.class, module.getLogicalVar(set, 4));
        assertEquals(1.0, water.getValue());
        water.delete();
        assertEquals(0L, water.d_peerObj, "the implied value was the Java object's to free");
        ValueConst pressure = assertInstanceOf(ValueConst.class, module.getLogicalVar(set, 1));
        pressure.delete();
        assertNotEquals(0L, pressure.d_peerObj, "a stored value stays the set's");
        assertEquals(101300.0, ((ValueConst) module.getLogicalVar(set, 1)).getValue());
    }

    @Test
    void tmvocVocListAndNcgSelection() throws Exception {
        TMVOC module = newTmvoc();
        AttributeSet set = newSet();
        module.initAllVars(set);
        assertEquals(1, module.getNumNCGs());
        assertTrue(module.getNCGActive(set, 4));
        assertEquals(0, module.getNumVOCs(set));
        assertEquals(0, module.addVOC(set));
        assertEquals("---", module.getVOCName(set, 0));
        assertEquals(1, module.addVOC(set));
        module.removeVOC(set, 0);
        assertEquals(1, module.getActiveID(set, 0));
        assertEquals(1, module.getNumActiveVOC());
        assertEquals(12, module.getVOCCompNum(1));
        assertEquals(-1, module.getVOCCompNum(0));
        assertEquals(0, module.addVOC(set), "the lowest free id");
        assertEquals(1, module.getActiveID(set, 0));
        assertEquals(0, module.getActiveID(set, 1));
        assertThrows(IndexOutOfBoundsException.class, () -> module.getActiveID(set, 2));
        assertThrows(IndexOutOfBoundsException.class, () -> module.getActiveID(set, -1));

        module.setNCGActive(set, 7, true);
        module.setNCGActive(set, 12, true);
        assertEquals(2, module.getNumNCGs());
        assertFalse(module.getNCGActive(set, 3));
        module.setIsothermal(true);
        assertTrue(module.getIsothermal());
        module.setMolDiffusion(true);
        assertTrue(module.getMolDiffusion());

        module.setVOCName(set, 1, "Benzene \u00e9");
        assertEquals("Benzene \u00e9", module.getVOCName(set, 1));
        module.setVOCMolFrac(set, 1, 0.25);
        assertEquals(0.25, module.getVOCMolFrac(set, 1));
        assertTrue(module.isDefinedVOCMolFrac(set, 1));
        module.removeVOCMolFrac(set, 1);
        assertFalse(module.isDefinedVOCMolFrac(set, 1));
        module.setNCGMolFrac(set, 7, 0.125);
        assertEquals(0.125, module.getNCGMolFrac(set, 7));
        assertTrue(module.isDefinedNCGMolFrac(set, 7));
        module.removeNCGMolFrac(set, 7);
        assertFalse(module.isDefinedNCGMolFrac(set, 7));
        module.setDiffuseFactorSTD(set, 1, 2, 0.5);
        module.setDiffuseFactorNCG(set, 7, 2, 0.75);
        module.setDiffuseFactorVOC(set, 1, 2, 1.25);
        assertEquals(0.5, module.getDiffuseFactorSTD(set, 1, 2));
        assertEquals(0.75, module.getDiffuseFactorNCG(set, 7, 2));
        assertEquals(1.25, module.getDiffuseFactorVOC(set, 1, 2));
        module.setIE1(set, 1);
        module.setIE2(set, 2);
        module.setIE3(set, 3);
        assertEquals(1, module.getIE1(set));
        assertEquals(2, module.getIE2(set));
        assertEquals(3, module.getIE3(set));
        assertTrue(module.isDefinedIE1(set) && module.isDefinedIE2(set) && module.isDefinedIE3(set));
        module.setAMRES(set, 0.01);
        assertEquals(0.01, module.getAMRES(set));
        assertTrue(module.isDefinedAMRES(set));

        List<String> names = properties(TMVOC.class, 2);
        assertEquals(32, names.size(), names.toString());
        double value = 1.0;
        for (String name : names) {
            Method get = TMVOC.class.getMethod("get" + name, AttributeSet.class, int.class);
            Method put = TMVOC.class.getMethod("set" + name, AttributeSet.class, int.class, double.class);
            put.invoke(module, set, 1, value);
            assertEquals(value, get.invoke(module, set, 1), name);
            assertEquals(0.0, get.invoke(module, set, 5), name + " of an id without it");
            value += 1.0;
        }

        assertNull(module.getCompBCAttr(set, 0));
        AttributeSet source = newSet();
        module.setCompBCAttr(set, 0, source);
        assertEquals(source.d_peerObj, module.getCompBCAttr(set, 0).d_peerObj);
        assertTrue(module.isCompBCDefined(set, 0));
        module.removeCompBC(set, 0);
        assertFalse(module.isCompBCDefined(set, 0));
        assertThrows(NullPointerException.class, () -> module.addVOC(null));
    }

    @Test
    void tmvocLogicalVariablesByNameWrapEveryValueKind() {
        TMVOC module = newTmvoc();
        AttributeSet parent = newSet();
        AttributeSet set = newSet();
        set.setParent(parent);
        module.initAllVars(parent);
        ValueConst p = assertInstanceOf(ValueConst.class, module.getP(set));
        assertEquals(101300.0, p.getValue());
        assertEquals(p.d_peerObj, module.getLogicalVar(set, 1) instanceof ValueConst c ? c.d_peerObj : -1);
        assertFalse(module.isDefinedP(set), "the parent holds P");

        ValueConst constant = new ValueConst();
        constant.create();
        constant.setValue(2.0e5);
        ValueTable1D table = new ValueTable1D();
        table.create();
        table.setData(2, new double[] {0, 10}, new double[] {1, 2});
        ValueLinear2D plane = new ValueLinear2D();
        plane.create();
        plane.setValue(0.3, 0, 0);
        ValueLinear3D space = new ValueLinear3D();
        space.create();
        space.setValue(0.1, 0, 0, 1);
        ValueContour3D stack = new ValueContour3D();
        stack.create();
        module.setP(set, constant);
        module.setT(set, table);
        module.setSg(set, plane);
        module.setSw(set, space);
        module.setSn(set, stack);
        assertTrue(module.isDefinedP(set) && module.isDefinedT(set));
        assertTrue(module.isDefinedSg(set) && module.isDefinedSw(set));
        assertTrue(module.isLogicalVarDefined(set, 5));
        assertEquals(constant.d_peerObj, assertInstanceOf(ValueConst.class, module.getP(set)).d_peerObj);
        assertEquals(table.d_peerObj, assertInstanceOf(ValueTable1D.class, module.getT(set)).d_peerObj);
        assertEquals(plane.d_peerObj, assertInstanceOf(ValueLinear2D.class, module.getSg(set)).d_peerObj);
        assertEquals(space.d_peerObj, assertInstanceOf(ValueLinear3D.class, module.getSw(set)).d_peerObj);
        assertEquals(stack.d_peerObj, assertInstanceOf(ValueContour3D.class, module.getSn(set)).d_peerObj);
        assertEquals(plane.d_peerObj,
                assertInstanceOf(ValueLinear2D.class, module.getLogicalVar(set, 3)).d_peerObj);

        // The set keeps the values it was given: deleting the Java objects frees none of them.
        constant.delete();
        table.delete();
        plane.delete();
        space.delete();
        stack.delete();
        assertEquals(2.0e5, ((ValueConst) module.getP(set)).getValue());
        assertEquals(1.5, ((ValueTable1D) module.getT(set)).getValue(5));
        assertEquals(0.3, ((ValueLinear2D) module.getSg(set)).getValue());
        ValueConst generic = new ValueConst();
        generic.create();
        generic.setValue(30.0);
        module.setLogicalVar(set, 2, generic);
        generic.delete();
        assertEquals(30.0, ((ValueConst) module.getT(set)).getValue());

        module.removeP(set);
        module.removeT(set);
        module.removeSg(set);
        module.removeSw(set);
        module.removeSn(set);
        assertFalse(module.isDefinedSw(set) || module.isLogicalVarDefined(set, 5));
        assertEquals(101300.0, ((ValueConst) module.getP(set)).getValue(), "the parent's P again");
        module.setSn(set, null);
        assertNull(module.getSn(set));
        assertNull(module.getSn(newSet()), "a chain without SN");

        // Index 6 has no variable: a new constant the Java object owns.
        ValueConst none = assertInstanceOf(ValueConst.class, module.getLogicalVar(set, 6));
        assertEquals(0.0, none.getValue());
        none.delete();
        assertEquals(0L, none.d_peerObj);
    }

    @Test
    void tmvocUnboundNativesAndDelete() {
        TMVOC module = newTmvoc();
        AttributeSet set = newSet();
        assertThrows(UnsatisfiedLinkError.class, () -> module.getDiffuseFactor(0, 0));
        assertThrows(UnsatisfiedLinkError.class, () -> module.setDiffuseFactor(0, 0, 1.0));
        assertThrows(UnsatisfiedLinkError.class, () -> module.getStateVar(set, 1));
        assertThrows(UnsatisfiedLinkError.class, () -> module.isStateVarDefined(set, 1));
        assertThrows(UnsatisfiedLinkError.class, () -> module.removeStateVar(set, 1));
        assertThrows(UnsatisfiedLinkError.class, () -> module.setStateVar(set, 1, null));

        module.initAllVars(set);
        module.addVOC(set);
        assertEquals(4, module.getNumStateVars(), "P, one VOC, AIR and T");
        assertTrue(module.setState(set, new double[] {2e5, 0.01, 0.02, 30}));
        assertEquals(2e5, ((ValueConst) module.getP(set)).getValue());
        assertEquals(30.0, ((ValueConst) module.getT(set)).getValue());
        assertFalse(module.setState(set, new double[] {1}));
        assertEquals("Pressure", module.getLogicalVarName(1));
        assertEquals(5, module.getNumLogicalVars());
        assertEquals(-1, module.getMode(), "AbstractEOS's natives reach a TMVOC too");
        assertNull(module.getT2React());

        TMVOC owner = new TMVOC();
        owner.create();
        TMVOC wrapper = new TMVOC();
        wrapper.d_peerObj = owner.d_peerObj;
        wrapper.delete();
        assertEquals(0, owner.getNumNCGs(), "a delete of an object that does not own the module");
        owner.delete();
        owner.delete();
        assertEquals(0L, owner.d_peerObj);
        assertThrows(IllegalStateException.class, wrapper::getNumNCGs);
    }
}
