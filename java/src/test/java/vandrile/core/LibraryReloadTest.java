package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The native core loaded through one class loader, unloaded when that loader is collected, and
 * loaded again through a second one in the same VM. The VM keeps a native library with the class
 * loader that loaded it and refuses it to a second loader until the first is collected, so this
 * test runs in a VM of its own (CTest java_reload) in which nothing else loads the library.
 */
@Tag("reload")
class LibraryReloadTest {
    private static final long UNLOAD_WAIT_MILLIS = 60_000;

    /** A loader of the library's Java classes alone, not delegating them to the test's loader. */
    private static URLClassLoader freshLoader() {
        URL classes = NativeLibrary.class.getProtectionDomain().getCodeSource().getLocation();
        return new URLClassLoader(new URL[] {classes}, ClassLoader.getPlatformClassLoader());
    }

    private static Object call(Class<?> owner, Object target, String name, Object... args)
            throws Exception {
        for (Method method : owner.getDeclaredMethods()) {
            if (method.getName().equals(name) && method.getParameterCount() == args.length) {
                method.setAccessible(true);
                try {
                    return method.invoke(target, args);
                } catch (InvocationTargetException e) {
                    // The callee's own throwable, so that callers can catch an Error such as
                    // UnsatisfiedLinkError by its type.
                    if (e.getCause() instanceof Exception cause) throw cause;
                    if (e.getCause() instanceof Error error) throw error;
                    throw e;
                }
            }
        }
        throw new NoSuchMethodException(owner.getName() + "." + name);
    }

    /** Whether a file whose name contains part is mapped into this process. */
    private static boolean mapped(String part) throws IOException {
        return Files.readAllLines(Path.of("/proc/self/maps")).stream()
                .anyMatch(line -> line.contains(part));
    }

    /** What one copy of the library said of itself. */
    private record Copy(int loads, int unloads, long servicesAtLoad, long servicesInUse) {}

    /**
     * Loads the library through the loader, uses it (a polynomial, an attribute set with TOUGH
     * parameters, which reach the creator table, the attribute tables and the string buffers) and
     * answers what it reported. Loading fails while an earlier loader's copy is not unloaded yet:
     * then it is tried again after a collection, up to a minute.
     */
    private static Copy loadAndUse(ClassLoader loader) throws Exception {
        Class<?> library = Class.forName("vandrile.core.NativeLibrary", true, loader);
        assertNotSame(NativeLibrary.class, library);
        long deadline = System.currentTimeMillis() + UNLOAD_WAIT_MILLIS;
        for (;;) {
            try {
                call(library, null, "load");
                break;
            } catch (UnsatisfiedLinkError e) {
                // "already loaded in another classloader": the earlier copy is not unloaded yet.
                if (System.currentTimeMillis() > deadline) throw e;
                System.gc();
                Thread.sleep(50);
            }
        }
        // The video compressors' backend and the libav libraries are loaded when a list first
        // needs them, not with the library: mapping them took a quarter of a second.
        assertFalse(mapped("libvandrile_media.so"), "the load mapped the media library");
        assertFalse(mapped("libavcodec.so"), "the load mapped libavcodec");
        // FreeImage and the libraries of its formats are loaded with the first picture.
        assertFalse(mapped("libfreeimage"), "the load mapped FreeImage");
        assertFalse(mapped("libopenjp2"), "the load mapped a library of FreeImage's formats");

        Class<?> polyClass = Class.forName("vandrile.legacy.value.PolyFunc", true, loader);
        Object poly = polyClass.getConstructor().newInstance();
        call(polyClass, poly, "create");
        call(polyClass, poly, "setSize", 3);
        call(polyClass, poly, "setCoeff", 1, 2.5);
        assertEquals(2.5, (double) call(polyClass, poly, "getCoeff", 1));
        call(polyClass, poly, "delete");

        Class<?> setClass = Class.forName("vandrile.legacy.nmt.AttributeSet", true, loader);
        Class<?> tough = Class.forName("vandrile.legacy.core.ToughConstants", true, loader);
        Object set = setClass.getConstructor().newInstance();
        call(setClass, set, "create");
        call(tough, null, "setNOITE", set, 17);
        call(tough, null, "initTITLE", set, "reloaded");
        assertEquals(17, (int) call(tough, null, "getNOITE", set));
        assertEquals("reloaded", call(tough, null, "getTITLE", set));
        call(setClass, set, "destroy");

        return new Copy(
                (int) call(library, null, "loadCount"),
                (int) call(library, null, "unloadCount"),
                (long) call(library, null, "servicesAtLoad"),
                (long) call(library, null, "serviceCount"));
    }

    /** Loads and uses the library through a loader of its own, then lets the loader go. */
    private static WeakReference<ClassLoader> firstCopy(Copy[] report) throws Exception {
        try (URLClassLoader loader = freshLoader()) {
            report[0] = loadAndUse(loader);
            return new WeakReference<>(loader);
        }
    }

    @Test
    void aSecondClassLoaderGetsAFreshRuntimeOnceTheFirstOneIsCollected() throws Exception {
        Copy[] report = new Copy[1];
        WeakReference<ClassLoader> first = firstCopy(report);
        assertEquals(1, report[0].loads());
        assertEquals(0, report[0].unloads());
        assertTrue(report[0].servicesInUse() > 0, "the first copy made its services");

        long deadline = System.currentTimeMillis() + UNLOAD_WAIT_MILLIS;
        while (first.get() != null && System.currentTimeMillis() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        assertNull(first.get(), "the first class loader was collected");

        try (URLClassLoader loader = freshLoader()) {
            Copy second = loadAndUse(loader);
            if (second.loads() == 2) {
                // The same image: its JNI_OnUnload ran once and left no service behind.
                assertEquals(1, second.unloads());
                assertEquals(0, second.servicesAtLoad(), "services left by the first copy");
            } else {
                // The dynamic loader unmapped the first image (after its JNI_OnUnload): this copy
                // starts from nothing.
                assertEquals(1, second.loads());
                assertEquals(0, second.unloads());
            }
            assertTrue(second.servicesInUse() > 0);
        }
    }
}
