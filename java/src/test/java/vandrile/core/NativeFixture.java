package vandrile.core;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/**
 * The fixture of the Java tests of the natives: loads the library (and the test libraries named)
 * before each test, and frees after it every native peer the test handed to {@link #track} or
 * {@link #peer}, the last one first, so that a test leaves no native object behind and a fault in
 * a delete native fails the test that made the object. The tests run in a JVM with
 * {@code -Xcheck:jni}, and in the sanitizer build under the address and undefined-behaviour
 * sanitizers (java/CMakeLists.txt). Register it per test instance:
 *
 * <pre>
 *   &#64;RegisterExtension
 *   final NativeFixture natives = new NativeFixture("vandrile_nmt_testsupport");
 * </pre>
 */
public final class NativeFixture implements BeforeEachCallback, AfterEachCallback {
    /** Frees one native peer. */
    public interface Delete<T> {
        void delete(T object) throws Exception;
    }

    private final String[] testLibraries;
    private final Deque<Runnable> frees = new ArrayDeque<>();

    public NativeFixture(String... testLibraries) {
        this.testLibraries = testLibraries.clone();
    }

    @Override
    public void beforeEach(ExtensionContext context) {
        NativeLibrary.load();
        for (String library : testLibraries) System.loadLibrary(library);
    }

    /** Frees object with delete after the test. Returns object. */
    public <T> T track(T object, Delete<T> delete) {
        frees.push(() -> {
            try {
                delete.delete(object);
            } catch (Exception e) {
                throw new AssertionError("freeing " + object.getClass().getName() + " failed", e);
            }
        });
        return object;
    }

    /** Frees a peer object by its no-argument native jniDelete after the test. Returns object. */
    public <T> T peer(T object) {
        if (object == null) return null;
        return track(object, o -> {
            Method delete = o.getClass().getMethod("jniDelete");
            try {
                delete.invoke(o);
            } catch (InvocationTargetException e) {
                if (e.getCause() instanceof Exception cause) throw cause;
                throw (Error) e.getCause();
            }
        });
    }

    @Override
    public void afterEach(ExtensionContext context) {
        AssertionError first = null;
        while (!frees.isEmpty()) {
            try {
                frees.pop().run();
            } catch (AssertionError e) {
                if (first == null) first = e;
            }
        }
        if (first != null) throw first;
    }

    /** Every class of the jar that holds the given class (loaded, not initialised). */
    public static List<Class<?>> classesOfJar(Class<?> member) throws Exception {
        File jar = new File(member.getProtectionDomain().getCodeSource().getLocation().toURI());
        List<Class<?>> classes = new ArrayList<>();
        try (JarFile file = new JarFile(jar)) {
            Enumeration<JarEntry> entries = file.entries();
            while (entries.hasMoreElements()) {
                String name = entries.nextElement().getName();
                if (!name.endsWith(".class")) continue;
                String className = name.substring(0, name.length() - 6).replace('/', '.');
                classes.add(Class.forName(className, false, member.getClassLoader()));
            }
        }
        return classes;
    }
}
