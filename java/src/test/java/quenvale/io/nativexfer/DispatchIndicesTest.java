package quenvale.io.nativexfer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * The method indices Java sends in Call and CallStatic commands are those the native dispatch
 * tables run: every method of every class registered with the bridge is a constant of its Java
 * class (Counter.TOTAL_OF, Counter.STATIC_SUM, ...) holding the method's place in its table. A
 * constant hand-written in a Java class that hides the generated one, or a class that does not
 * take the generated constants, fails here; so does a typed method whose Java wire signature (the
 * one its generated writer was written from, Counter.STATIC_SUM_WIRE) is not the library's.
 */
class DispatchIndicesTest {
    @Test
    void everyTableMethodIsAJavaConstantOfItsIndex() throws Exception {
        TestClassesLibrary.load();
        List<String> lines = List.of(TestClassesLibrary.dispatchIndices());
        assertTrue(lines.contains("quenvale.io.nativexfer.testclasses.Counter TOTAL_OF 7"),
                "the test classes' tables are not among the registered ones: " + lines);
        assertTrue(lines.contains("quenvale.scene3d.nativebuffered.GenericActor ADD_TRIANGLE_WIRE"
                + " ([4F[3D[3D[3D[3D)V"), "the scene classes' typed tables: " + lines);
        Set<String> disagreeing = new TreeSet<>();
        for (String line : lines) {
            String[] parts = line.split(" ");
            Class<?> javaClass = Class.forName(parts[0], false,
                    DispatchIndicesTest.class.getClassLoader());
            // A typed method's wire signature is a String constant beside its index.
            boolean wire = parts[1].endsWith("_WIRE");
            Class<?> type = wire ? String.class : int.class;
            String seen;
            try {
                Field field = javaClass.getField(parts[1]);
                int modifiers = field.getModifiers();
                boolean constant = Modifier.isStatic(modifiers) && Modifier.isFinal(modifiers)
                        && field.getType() == type;
                seen = constant ? String.valueOf(field.get(null)) : "not a constant of " + type;
            } catch (NoSuchFieldException missing) {
                seen = "missing";
            }
            if (!seen.equals(parts[2])) disagreeing.add(line + " (Java: " + seen + ")");
            if (!wire) assertTrue(Integer.parseInt(parts[2]) >= 0, line);
        }
        assertEquals(Set.of(), disagreeing, "Java constants that disagree with the native tables");
    }

    /**
     * Every method of the scene classes is typed: its Java writer is written from the same table
     * entry as the handler that reads it, so no hand-written writer can drift from its handler.
     */
    @Test
    void everySceneMethodIsTyped() {
        TestClassesLibrary.load();
        TreeSet<String> lines = new TreeSet<>(List.of(TestClassesLibrary.dispatchIndices()));
        Set<String> untyped = new TreeSet<>();
        for (String line : lines) {
            String[] parts = line.split(" ");
            if (!parts[0].startsWith("quenvale.scene3d.") || parts[1].endsWith("_WIRE")) continue;
            // The line of its wire signature: "<class> <constant>_WIRE <signature>".
            String wire = parts[0] + " " + parts[1] + "_WIRE ";
            if (lines.subSet(wire, wire + Character.MAX_VALUE).isEmpty()) {
                untyped.add(parts[0] + " " + parts[1]);
            }
        }
        assertEquals(Set.of(), untyped, "scene methods whose Java writer is written by hand");
        for (String initialised : List.of("GeomDisplay", "NativeMaterial")) {
            String line = "quenvale.scene3d.nativebuffered." + initialised + " INIT_WIRE (@)V";
            assertTrue(lines.contains(line), line);
        }
    }
}
