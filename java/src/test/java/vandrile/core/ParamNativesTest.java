package vandrile.core;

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

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueContour2D;
import vandrile.legacy.value.ValueContour3D;
import vandrile.legacy.value.ValueLinear2D;
import vandrile.legacy.value.ValueLinear3D;
import vandrile.legacy.value.ValueTable1D;

class ParamNativesTest {
    private final List<Runnable> cleanups = new ArrayList<>();
    private AttributeSet set;

    @BeforeAll
    static void loadLibraries() {
        ParamTestSupport.load();
    }

    @BeforeEach
    void makeSet() {
        set = newSet();
    }

    @AfterEach
    void freeEverything() {
        for (int i = cleanups.size() - 1; i >= 0; --i) cleanups.get(i).run();
    }

    private AttributeSet newSet() {
        AttributeSet s = new AttributeSet();
        s.create();
        cleanups.add(s::destroy);
        return s;
    }

    private ValueConst newValueConst() {
        ValueConst v = new ValueConst();
        v.create();
        cleanups.add(v::delete);
        return v;
    }

    private static long peer(Object o) {
        try {
            return o.getClass().getField("d_peerObj").getLong(o);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    // A sample value of the Java type; n tells two samples apart.
    private Object sample(Class<?> type, int n, Map<String, Object> objects) {
        if (type == int.class) return 100 + n;
        if (type == double.class) return 0.5 + n;
        if (type == String.class) return "text " + n;
        if (type == AttributeSet.class) return objects.computeIfAbsent("set" + n, k -> newSet());
        return objects.computeIfAbsent("value" + n, k -> newValueConst());
    }

    private static Object comparable(Object o) {
        return (o instanceof AttributeSet || o instanceof ValueConst) ? (Object) peer(o) : o;
    }

    private static Object call(Method m, Object... args) throws Throwable {
        try {
            return m.invoke(null, args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    // Every get, init and set native of the class: set then get gives the value back, and init of
    // another value keeps it. Indexed parameters use a negative index.
    private int roundTripEveryParameter(Class<?> constants) throws Throwable {
        Map<String, Method> methods = new HashMap<>();
        for (Method m : constants.getDeclaredMethods()) {
            if (Modifier.isNative(m.getModifiers())) methods.put(m.getName(), m);
        }
        Map<String, Object> objects = new HashMap<>();
        int parameters = 0;
        for (Method setter : methods.values()) {
            if (!setter.getName().startsWith("set")) continue;
            String name = setter.getName().substring(3);
            Method getter = methods.get("get" + name);
            Method init = methods.get("init" + name);
            assertNotNull(getter, name);
            assertNotNull(init, name);
            Class<?>[] types = setter.getParameterTypes();
            boolean indexed = types.length == 3;
            Class<?> type = types[types.length - 1];
            Object first = sample(type, 0, objects);
            Object second = sample(type, 1, objects);
            AttributeSet s = newSet();
            if (indexed) {
                call(setter, s, -7, first);
                call(init, s, -7, second);
                assertEquals(comparable(first), comparable(call(getter, s, -7)), name);
            } else {
                call(setter, s, first);
                call(init, s, second);
                assertEquals(comparable(first), comparable(call(getter, s)), name);
            }
            ++parameters;
        }
        assertEquals(methods.size(), 3 * parameters + (constants == ToughConstants.class ? 2 : 1));
        return parameters;
    }

    @Test
    void everyNativeOfBothClassesRoundTrips() throws Throwable {
        assertEquals(244, roundTripEveryParameter(ToughConstants.class));
        assertEquals(169, roundTripEveryParameter(TetradConstants.class));
    }

    @Test
    void escapedNamesAreReachable() {
        ToughConstants.setPOR_DEFAULT(set, 0.3);
        assertEquals(0.3, ToughConstants.getPOR_DEFAULT(set));
        TetradConstants.setOUTFUN_AQUIF(set, 4);
        assertEquals(4, TetradConstants.getOUTFUN_AQUIF(set));
        TetradConstants.setPRES_P(set, 101.5);
        assertEquals(101.5, TetradConstants.getPRES_P(set));
    }

    @Test
    void titlesKeepEveryCharacterAndAnAbsentTitleIsEmpty() {
        assertEquals("", ToughConstants.getTITLE(set));
        assertEquals("", TetradConstants.getTitle(set));
        String title = "Réservoir Ωmega \u00e6\u4e2d \ud834\udd1e with\u0000nul";
        ToughConstants.setTITLE(set, title);
        String back = ToughConstants.getTITLE(set);
        assertEquals(title, back);
        assertArrayEquals(title.getBytes(StandardCharsets.UTF_16), back.getBytes(StandardCharsets.UTF_16));
        ToughConstants.initTITLE(set, "other");
        assertEquals(title, ToughConstants.getTITLE(set));

        // Text that native code stored in plain UTF-8, or with bytes that are not UTF-8 at all,
        // still reaches Java as a string.
        ParamTestSupport.putRawString(set, "TOUGH_MATNAME", "\ud834\udd1e".getBytes(StandardCharsets.UTF_8));
        assertEquals("\ud834\udd1e", ToughConstants.getMATNAME(set));
        ParamTestSupport.putRawString(set, "TETRAD_Name", new byte[] {'a', (byte) 0xFF, 'b'});
        assertEquals("a\ufffdb", TetradConstants.getName(set));
    }

    @Test
    void valueResultsFollowTheNativeClass() {
        Object[] values = {new ValueConst(), new ValueTable1D(), new ValueLinear2D(),
                           new ValueLinear3D(), new ValueContour3D()};
        for (Object v : values) {
            try {
                v.getClass().getMethod("create").invoke(v);
            } catch (ReflectiveOperationException e) {
                throw new AssertionError(e);
            }
            cleanups.add(() -> {
                try {
                    v.getClass().getMethod("delete").invoke(v);
                } catch (ReflectiveOperationException e) {
                    throw new AssertionError(e);
                }
            });
            ToughConstants.setPMX(set, v);
            Object back = ToughConstants.getPMX(set);
            assertInstanceOf(v.getClass(), back);
            assertNotSame(v, back);
            assertEquals(peer(v), peer(back));
            TetradConstants.setPOR(set, v);
            assertEquals(v.getClass(), TetradConstants.getPOR(set).getClass());
        }
        ToughConstants.setPMX(set, null);
        assertNull(ToughConstants.getPMX(set));

        long contour = ParamTestSupport.putContour2D(set, "TOUGH_MinZFace");
        assertInstanceOf(ValueContour2D.class, ToughConstants.getMinZFace(set));
        ToughConstants.setMinZFace(set, null);
        ParamTestSupport.freeValue(contour);

        assertThrows(IllegalArgumentException.class, () -> ToughConstants.setPMX(set, "not a value"));
        assertThrows(IllegalArgumentException.class, () -> ToughConstants.setPMX(set, newSet()));
    }

    @Test
    void setResultsAreNewWrappersOfTheSameSet() {
        AttributeSet material = newSet();
        ToughConstants.setMaterial(set, material);
        AttributeSet a = ToughConstants.getMaterial(set);
        AttributeSet b = ToughConstants.getMaterial(set);
        assertNotSame(a, b);
        assertEquals(peer(material), peer(a));
        assertEquals(peer(material), peer(b));
        assertFalse(ParamTestSupport.owns(a));
        assertTrue(ParamTestSupport.owns(material));

        AttributeSet well = newSet();
        TetradConstants.setWell(set, 2, well);
        assertEquals(peer(well), peer(TetradConstants.getWell(set, 2)));
        TetradConstants.removeWell(set, 2);
        assertEquals(0, peer(TetradConstants.getWell(set, 2)));
    }

    @Test
    void aNullMaterialIsStoredAndKept() {
        ToughConstants.setMaterial(set, null);
        AttributeSet none = ToughConstants.getMaterial(set);
        assertNotNull(none);
        assertEquals(0, peer(none));
        ToughConstants.initMaterial(set, newSet());
        assertEquals(0, peer(ToughConstants.getMaterial(set)));
    }

    @Test
    void nullSetsAndStringsRaiseAndChangeNothing() {
        assertThrows(NullPointerException.class, () -> ToughConstants.getALPHAL(null));
        assertThrows(NullPointerException.class, () -> TetradConstants.setACTIVE(null, 1));
        assertThrows(NullPointerException.class, () -> ToughConstants.removeWell(null, 0));

        AttributeSet wrapperOfNone = ToughConstants.getMaterial(set);  // absent: peer 0
        assertEquals(0, peer(wrapperOfNone));
        NullPointerException e =
                assertThrows(NullPointerException.class, () -> ToughConstants.setPOR(wrapperOfNone, 1));
        assertTrue(e.getMessage().contains("setPOR"), e.getMessage());

        AttributeSet destroyed = new AttributeSet();
        destroyed.create();
        destroyed.destroy();
        assertThrows(NullPointerException.class, () -> TetradConstants.getTitle(destroyed));

        ToughConstants.setTITLE(set, "kept");
        assertThrows(NullPointerException.class, () -> ToughConstants.setTITLE(set, null));
        assertThrows(NullPointerException.class, () -> TetradConstants.initMatName(set, null));
        assertEquals("kept", ToughConstants.getTITLE(set));
        assertEquals("", TetradConstants.getMatName(set));
    }

    @Test
    void destroyFreesOnlyAnOwnedSetAndOnlyOnce() {
        int freedBefore = ParamTestSupport.countedSetsFreed();
        AttributeSet material = new AttributeSet();
        ParamTestSupport.createCountedSet(material);
        ToughConstants.setDROK(material, 2650.0);
        ToughConstants.setMaterial(set, material);

        AttributeSet wrapper = ToughConstants.getMaterial(set);
        wrapper.destroy();
        assertEquals(freedBefore, ParamTestSupport.countedSetsFreed());
        assertEquals(peer(material), peer(wrapper));
        assertEquals(2650.0, ToughConstants.getDROK(ToughConstants.getMaterial(set)));
        assertEquals(2650.0, ToughConstants.getDROK(material));

        ToughConstants.setMaterial(set, null);
        material.destroy();
        assertEquals(freedBefore + 1, ParamTestSupport.countedSetsFreed());
        assertEquals(0, peer(material));
        material.destroy();
        assertEquals(freedBefore + 1, ParamTestSupport.countedSetsFreed());
    }

    @Test
    void deleteOfAValueFromAGetterLeavesTheStoredValue() {
        ValueConst owned = newValueConst();
        TetradConstants.setPERMX(set, owned);
        ValueConst wrapper = (ValueConst) TetradConstants.getPERMX(set);
        wrapper.delete();
        assertEquals(peer(owned), peer(wrapper));
        assertTrue(ParamTestSupport.owns(owned));
        assertFalse(ParamTestSupport.owns(wrapper));
    }

    @Test
    void plainPeerExportsMakeAndReadPeers() {
        Object made = ParamTestSupport.createPeerOf("vandrile/legacy/value/ValueTable1D", 0x1234);
        assertInstanceOf(ValueTable1D.class, made);
        // The Java object holds a handle, never the address; the exports translate.
        assertNotEquals(0x1234, peer(made));
        assertEquals(0x1234, ParamTestSupport.getPeerOf(made));
        assertEquals(peer(made), peer(ParamTestSupport.createPeerOf("vandrile/legacy/value/ValueTable1D", 0x1234)),
                "one address, one handle");
        assertEquals(0, ParamTestSupport.getPeerOf(null));
        assertFalse(ParamTestSupport.owns(made));

        // A class, constructor or field that cannot be found reaches Java as its own error.
        assertThrows(NoClassDefFoundError.class,
                () -> ParamTestSupport.createPeerOf("vandrile/legacy/grid/NoSuchClass", 1));
        assertThrows(NoSuchMethodError.class, () -> ParamTestSupport.createPeerOf("java/lang/Integer", 1));
        assertThrows(NoSuchFieldError.class, () -> ParamTestSupport.createPeerOf("java/lang/Object", 1));
        assertThrows(NoSuchFieldError.class, () -> ParamTestSupport.getPeerOf("no field"));
    }

    /**
     * An object that the application's native code hands to Java through createPeer is read by
     * the natives of the class it names; its handle in an object of a class of another kind is
     * refused, and so is an object of a class whose natives read no object of the library's, each
     * saying why.
     */
    @Test
    void objectsMadeByCreatePeerAreReadByTheirClassesNatives() throws Throwable {
        long set = ParamTestSupport.newNative(0);
        long value = ParamTestSupport.newNative(1);
        long unread = ParamTestSupport.newNative(0);
        try {
            AttributeSet asSet =
                    (AttributeSet) ParamTestSupport.createPeerOf("vandrile/legacy/nmt/AttributeSet", set);
            assertEquals(2.5, asSet.getDouble("X"));
            asSet.addAttribute("Y", 3);
            assertEquals(3, asSet.getInt("Y"));
            ValueConst asValue =
                    (ValueConst) ParamTestSupport.createPeerOf("vandrile/legacy/value/ValueConst", value);
            assertEquals(4.0, asValue.getValue());
            asValue.setValue(5.0);
            assertEquals(5.0, asValue.getValue());
            assertFalse(ParamTestSupport.owns(asSet), "the caller's object stays the caller's");
            asSet.destroy();
            assertEquals(2.5, asSet.getDouble("X"),
                    "a delete of an object the Java object does not own frees nothing");

            // The set's handle copied into an object of a class that reads values.
            ValueConst setAsValue = new ValueConst();
            setAsValue.d_peerObj = peer(asSet);
            IllegalStateException other = assertThrows(IllegalStateException.class, setAsValue::getValue);
            assertTrue(other.getMessage().contains("another class"), other.getMessage());
            // A class that reads no native object of the library's: a handle of no class (for an
            // address Java holds no handle of; one it holds keeps its handle and kind).
            Object none = ParamTestSupport.createPeerOf("vandrile/legacy/grid/CellIterator", unread);
            IllegalStateException noClass = assertThrows(IllegalStateException.class,
                    () -> ((vandrile.legacy.grid.CellIterator) none).hasNext());
            assertTrue(noClass.getMessage().contains("no native class"), noClass.getMessage());
        } finally {
            ParamTestSupport.freeNative(0, set);
            ParamTestSupport.freeNative(1, value);
            ParamTestSupport.freeNative(0, unread);
        }
    }
}
