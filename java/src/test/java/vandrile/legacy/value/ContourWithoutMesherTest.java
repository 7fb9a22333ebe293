package vandrile.legacy.value;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import vandrile.core.NativeLibrary;

/**
 * Run in a VM without the Java mesher on its class path (the test java_contour_without_mesher):
 * the library loads, and contour layers are undefined.
 */
@Tag("nomesher")
class ContourWithoutMesherTest {
    @TempDir Path dir;

    @Test
    void libraryLoadsAndLayersAreUndefined() throws Exception {
        assertThrows(ClassNotFoundException.class, () -> Class.forName("quenvale.delaunay.Mesh"));
        NativeLibrary.load();
        ValueContour3D stack = new ValueContour3D();
        stack.create();
        try {
            Path file = dir.resolve("top.txt");
            Files.writeString(file, ContourNativesTest.TRIANGLE);
            assertEquals(0, stack.readFile(file.toString()));
            assertEquals(0.0, stack.getValue(2, 2, 0), "undefined without a mesher");
            ValueContour2D layer = stack.getContours()[0];
            assertEquals(0, layer.getPointVals().length);
            assertEquals(0, layer.getNativeTris().capacity());
        } finally {
            stack.delete();
        }
    }
}
