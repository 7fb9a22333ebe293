package vandrile.legacy.eos;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import vandrile.core.NativeLibrary;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;

/** What every module class answers through its own create and the generic module natives. */
class ModuleClassesTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    static List<Class<? extends AbstractEOS>> moduleClasses() {
        return List.of(EOS1.class, EOS2.class, EOS3.class, EOS4.class, EOS5.class, EOS7.class,
                EOS7R.class, EOS9.class, EWASG.class, ECO2.class, ECO2N.class, HYDRATE.class,
                T2VOC.class, TMVOC.class);
    }

    static AbstractEOS create(Class<? extends AbstractEOS> moduleClass) throws Exception {
        AbstractEOS module = moduleClass.getConstructor().newInstance();
        moduleClass.getMethod("create").invoke(module);
        return module;
    }

    @ParameterizedTest
    @MethodSource("moduleClasses")
    void createDefaultsAndEachLogicalVariable(Class<? extends AbstractEOS> moduleClass)
            throws Exception {
        AbstractEOS module = create(moduleClass);
        AttributeSet set = new AttributeSet();
        set.create();
        try {
            assertNotEquals(0L, module.d_peerObj);
            module.initAllVars(set);
            int n = module.getNumLogicalVars();
            assertTrue(n >= 3, moduleClass + " has " + n + " logical variables");
            assertEquals("", module.getLogicalVarName(n + 1));
            assertTrue(module.getNumComponents() >= 1);
            if (!(module instanceof TMVOC)) assertFalse(module.getComponentName(1).isEmpty());
            // Formats 0 to 2 of T2VOC derive saturations instead of reading the stored ones.
            if (module instanceof T2VOC) module.setVarFormat(set, 3);
            for (int i = 1; i <= n; i++) {
                assertFalse(module.getLogicalVarName(i).isEmpty());
                assertTrue(module.isLogicalVarDefined(set, i), moduleClass + " variable " + i);
                assertInstanceOf(ValueConst.class, module.getLogicalVar(set, i));
                ValueConst value = new ValueConst();
                value.create();
                value.setValue(100.0 + i);
                module.setLogicalVar(set, i, value);
                assertEquals(100.0 + i, ((ValueConst) module.getLogicalVar(set, i)).getValue());
                assertEquals(value.d_peerObj, ((ValueConst) module.getLogicalVar(set, i)).d_peerObj);
                module.removeLogicalVar(set, i);
                assertFalse(module.isLogicalVarDefined(set, i));
                value.delete();
            }
            module.setVarFormat(set, 1);
            assertEquals(1, module.getVarFormat(set));
            assertTrue(module.getNK() >= 1 && module.getNEQ() >= module.getNK() - 1);
        } finally {
            set.destroy();
            module.delete();
        }
        // A second delete finds no module to free.
        assertEquals(0L, module.d_peerObj);
        module.delete();
        assertThrows(IllegalStateException.class, module::getNK);
    }

    @Test
    void createReplacesThePeerWithoutFreeingTheFirstModule() {
        EOS1 first = new EOS1();
        first.create();
        EOS1 second = new EOS1();
        second.d_peerObj = first.d_peerObj;
        second.create();
        assertNotEquals(first.d_peerObj, second.d_peerObj);
        assertEquals("Water", first.getComponentName(1), "the first module still lives");
        second.delete();
        first.delete();
    }

    @Test
    void brineParametersLiveInTheSet() throws Exception {
        AttributeSet set = new AttributeSet();
        set.create();
        EWASG ewasg = new EWASG();
        ewasg.create();
        ECO2N eco2n = new ECO2N();
        eco2n.create();
        ECO2 eco2 = new ECO2();
        eco2.create();
        try {
            ewasg.initAllVars(set);
            for (int i = 0; i < 8; i++) {
                assertEquals(0.0, ewasg.getParam(set, i));
                ewasg.setParam(set, i, i + 0.5);
                assertEquals(i + 0.5, ewasg.getParam(set, i));
                assertEquals(i + 0.5, eco2.getParam(set, i), "ECO2 keeps EWASG's parameters");
            }
            ewasg.setParam(set, 8, 1.0);
            assertEquals(0.0, ewasg.getParam(set, 8));
            for (int i = 0; i < 7; i++) {
                eco2n.setParam(set, i, -i);
                assertEquals(-i, eco2n.getParam(set, i));
            }
            assertEquals(0.0, eco2n.getParam(set, -1));
            assertThrows(IllegalStateException.class, () -> new EWASG().getParam(set, 0));

            // The brine modules attach a TOUGHREACT model: a new Java object each call, one model.
            assertNull(eco2n.getT2React());
            eco2n.createT2React();
            T2React a = eco2n.getT2React();
            T2React b = eco2n.getT2React();
            assertNotNull(a);
            assertNotSame(a, b);
            assertEquals(a.d_peerObj, b.d_peerObj);
        } finally {
            set.destroy();
            ewasg.delete();
            eco2n.delete();
            eco2.delete();
        }
    }

    @Test
    void hydrateParametersByNumber() {
        AttributeSet set = new AttributeSet();
        set.create();
        HYDRATE hydrate = new HYDRATE();
        hydrate.create();
        PolyFunc poly = new PolyFunc();
        poly.create();
        try {
            hydrate.initAllVars(set);
            assertEquals(0, hydrate.getDiffOpt());
            hydrate.setDiffOpt(2);
            assertEquals(2, hydrate.getDiffOpt());
            assertTrue(hydrate.getMolDiffusion());
            hydrate.setDoubleParam(set, HydrateParams.TCRIT, 4.5);
            assertEquals(4.5, hydrate.getDoubleParam(set, HydrateParams.TCRIT));
            hydrate.setIntParam(set, HydrateParams.NCOM, 3);
            assertEquals(3, hydrate.getIntParam(set, HydrateParams.NCOM));
            hydrate.setStringParam(set, HydrateParams.NAMEG, "CH4 \u00b5");
            assertEquals("CH4 \u00b5", hydrate.getStringParam(set, HydrateParams.NAMEG));
            hydrate.setPolyFuncParam(set, HydrateParams.ATHC, poly);
            PolyFunc back = hydrate.getPolyFuncParam(set, HydrateParams.ATHC);
            assertEquals(poly.d_peerObj, back.d_peerObj);
            back.delete();
            assertEquals(0, poly.getSize(), "a wrapper's delete leaves the polynomial");
            assertThrows(IndexOutOfBoundsException.class, () -> hydrate.getDoubleParam(set, 1));
            assertThrows(IndexOutOfBoundsException.class, () -> hydrate.setIntParam(set, 25, 1));
            assertThrows(NullPointerException.class, () -> hydrate.getIntParam(null, 2));
        } finally {
            set.removeAttribute("TOUGH_HYDRATE_ATHC");
            set.destroy();
            hydrate.delete();
            poly.delete();
        }
    }

    /** HYDRATE's parameter numbers used here. */
    private static final class HydrateParams {
        static final int TCRIT = 0;
        static final int NCOM = 2;
        static final int NAMEG = 3;
        static final int ATHC = 7;
    }
}
