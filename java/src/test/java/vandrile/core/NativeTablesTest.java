package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * The native tables of the C++ side and the native methods of the Java classes agree: every
 * declared native is a native method of its class (name, signature, static or not), and every
 * native method of the library's Java classes is declared.
 */
class NativeTablesTest {
    private static final List<String> declared = new ArrayList<>();

    /**
     * Native methods the application's classes declare but the VM has never bound for them: the
     * tables leave them out, so a call raises UnsatisfiedLinkError.
     */
    static final Set<String> UNBOUND = Set.of(
            "vandrile/legacy/eos/T2VOC getCompWellAttr (Lvandrile/legacy/nmt/AttributeSet;I)Lvandrile/legacy/nmt/AttributeSet; instance",
            "vandrile/legacy/eos/T2VOC setCompWellAttr (Lvandrile/legacy/nmt/AttributeSet;ILvandrile/legacy/nmt/AttributeSet;)V instance",
            "vandrile/legacy/eos/T2VOC isCompWellDefined (Lvandrile/legacy/nmt/AttributeSet;I)Z instance",
            "vandrile/legacy/eos/T2VOC removeCompWell (Lvandrile/legacy/nmt/AttributeSet;I)V instance",
            "vandrile/legacy/eos/TMVOC getDiffuseFactor (II)D instance",
            "vandrile/legacy/eos/TMVOC setDiffuseFactor (IID)Z instance",
            "vandrile/legacy/eos/TMVOC getStateVar (Lvandrile/legacy/nmt/AttributeSet;I)Ljava/lang/Object; instance",
            "vandrile/legacy/eos/TMVOC isStateVarDefined (Lvandrile/legacy/nmt/AttributeSet;I)Z instance",
            "vandrile/legacy/eos/TMVOC removeStateVar (Lvandrile/legacy/nmt/AttributeSet;I)V instance",
            "vandrile/legacy/eos/TMVOC setStateVar (Lvandrile/legacy/nmt/AttributeSet;ILjava/lang/Object;)V instance");

    /**
     * Natives the application's classes declare where these classes declare an addition of the
     * same name and arguments with another result: the tables bind whichever the class has.
     */
    static final Set<String> DECLARED_IN_PLACE = Set.of(
            "vandrile/gui/VandrileDoc getLegacyGrid ()Lvandrile/legacy/grid/GridShiftZ; instance");

    @BeforeAll
    static void readTables() {
        TestClassesLibrary.load();
        ParamTestSupport.load();
        declared.addAll(List.of(TestClassesLibrary.declaredNatives()));
        declared.addAll(List.of(ParamTestSupport.declaredNatives()));
    }

    @Test
    void everyDeclaredNativeIsANativeMethodOfItsClass() throws Exception {
        Set<String> unmatched = new TreeSet<>();
        Set<String> seen = new HashSet<>();
        for (String line : declared) {
            assertTrue(seen.add(line), "declared twice: " + line);
            String[] parts = line.split(" ");
            Class<?> javaClass = Class.forName(parts[0].replace('/', '.'), false,
                    NativeTablesTest.class.getClassLoader());
            boolean found = false;
            for (Method method : javaClass.getDeclaredMethods()) {
                found = found || line.equals(describe(method));
            }
            if (!found && !DECLARED_IN_PLACE.contains(line)) unmatched.add(line);
            assertTrue(found != DECLARED_IN_PLACE.contains(line), "declared in place: " + line);
        }
        assertEquals(Set.of(), unmatched, "declared natives without a matching Java native method");
    }

    @Test
    void everyNativeMethodOfTheJavaClassesIsDeclared() throws Exception {
        Set<String> missing = new TreeSet<>();
        Set<String> all = new HashSet<>(declared);
        Set<String> unbound = new HashSet<>();
        int natives = 0;
        List<Class<?>> classes = NativeFixture.classesOfJar(NativeLibrary.class);
        classes.add(Counter.class);
        classes.add(TestClassesLibrary.class);
        classes.add(ParamTestSupport.class);
        for (Class<?> javaClass : classes) {
            for (Method method : javaClass.getDeclaredMethods()) {
                if (!Modifier.isNative(method.getModifiers())) continue;
                natives++;
                String line = describe(method);
                if (UNBOUND.contains(line)) {
                    unbound.add(line);
                    assertTrue(!all.contains(line), "declared although left unbound: " + line);
                } else if (!all.contains(line)) {
                    missing.add(line);
                }
            }
        }
        assertTrue(natives > 0, "no native methods found");
        assertEquals(Set.of(), missing, "Java native methods without a C++ side");
        assertEquals(UNBOUND, unbound, "unbound natives the Java classes no longer declare");
    }

    /** The line a table declares for a native method. */
    private static String describe(Method method) {
        StringBuilder signature = new StringBuilder("(");
        for (Class<?> parameter : method.getParameterTypes()) signature.append(descriptor(parameter));
        signature.append(')').append(descriptor(method.getReturnType()));
        return method.getDeclaringClass().getName().replace('.', '/') + " " + method.getName()
                + " " + signature + (Modifier.isStatic(method.getModifiers()) ? " static" : " instance");
    }

    private static String descriptor(Class<?> type) {
        if (type.isArray()) return type.getName().replace('.', '/');
        if (type == void.class) return "V";
        if (type == boolean.class) return "Z";
        if (type == byte.class) return "B";
        if (type == char.class) return "C";
        if (type == short.class) return "S";
        if (type == int.class) return "I";
        if (type == long.class) return "J";
        if (type == float.class) return "F";
        if (type == double.class) return "D";
        return "L" + type.getName().replace('.', '/') + ";";
    }
}
