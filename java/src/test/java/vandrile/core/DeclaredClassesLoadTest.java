package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Map;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * The native core loaded by an application whose classes declare only their own natives: the
 * document classes, the material and cell iterators and the reservoir model without the natives
 * (and the cell iterator without the constructor) this library's Java classes add
 * (java/src/test/appclasses, jar named by vandrile.appClasses), the other classes this library's,
 * and no vandrile.core.NativeLibrary. The load needs none of the additions and binds each native
 * the classes declare. The VM gives the library to one class loader at a time, so this runs in a
 * VM of its own (CTest java_declared_classes).
 */
@Tag("appclasses")
class DeclaredClassesLoadTest {
    /** The application's classes first, then this library's for the rest, without its loader. */
    private static final class ApplicationLoader extends URLClassLoader {
        ApplicationLoader(URL... classes) {
            super(classes, ClassLoader.getPlatformClassLoader());
        }

        @Override
        protected Class<?> findClass(String name) throws ClassNotFoundException {
            if (name.equals(NativeLibrary.class.getName())) throw new ClassNotFoundException(name);
            return super.findClass(name);
        }
    }

    private static Object call(Class<?> owner, String name, Object... args) throws Throwable {
        for (Method method : owner.getMethods()) {
            if (method.getName().equals(name) && method.getParameterCount() == args.length) {
                try {
                    return method.invoke(null, args);
                } catch (InvocationTargetException e) {
                    throw e.getCause();
                }
            }
        }
        throw new NoSuchMethodException(owner.getName() + "." + name);
    }

    @Test
    void theLibraryLoadsWithTheApplicationsClassesAndBindsTheirNatives() throws Throwable {
        URL application = new File(System.getProperty("vandrile.appClasses")).toURI().toURL();
        URL library = NativeLibrary.class.getProtectionDomain().getCodeSource().getLocation();
        String data = System.getProperty("vandrile.testData");
        try (URLClassLoader loader = new ApplicationLoader(application, library)) {
            assertThrows(ClassNotFoundException.class,
                    () -> Class.forName(NativeLibrary.class.getName(), false, loader));
            Class<?> app = Class.forName("appcheck.DeclaredClasses", true, loader);
            call(app, "load");

            @SuppressWarnings("unchecked")
            Map<String, Object> seen = (Map<String, Object>) call(app, "use",
                    data + "/tough/fixtures/tough-1005.txt",
                    data + "/tetrad/fixtures/stored-1006.vdr");
            assertEquals(0, seen.get("ToughDoc.readLegacyModel"));
            assertEquals("vandrile.legacy.eos.EOS1", seen.get("ToughDoc.getLegacyEOS"));
            assertTrue((int) seen.get("ToughDoc.getLegacyExtraCellCount") > 0, seen.toString());
            // The grid as the application declares it, whatever its own class; the shifted-Z
            // natives refuse a grid of another kind.
            assertEquals("vandrile.legacy.grid.GridShiftZ", seen.get("VandrileDoc.getLegacyGrid"));
            assertTrue((int) seen.get("GridRect.getNumCells") > 0, seen.toString());
            assertEquals("java.lang.IllegalStateException",
                    seen.get("GridShiftZ.getNumGridlines"));
            // The cell iterator's walk without this library's constructor that frees it.
            assertEquals(1, seen.get("CellIterator.next"));
            assertEquals(true, seen.get("CellIterator.hasNext"));
            assertTrue((int) seen.get("MaterialIterator.getCount") > 0, seen.toString());
            assertEquals(true, seen.get("MaterialIterator.hasNext"));
            assertEquals(true, seen.get("ResMod.getBounds"));
            assertEquals(0, seen.get("TetradDoc.readLegacyModel"));
            assertEquals(true, seen.get("TetradDoc.jniCreateMaterial"));
            assertTrue(seen.containsKey("TetradDoc.getLegacyGrid"));
            // The application's own classes, not this library's.
            Class<?> doc = Class.forName("vandrile.gui.ToughDoc", false, loader);
            assertFalse(doc.getProtectionDomain().getCodeSource().getLocation().equals(library));
        }
    }
}
