package vandrile.legacy.value;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.io.TempDir;
import vandrile.core.NativeFixture;

/** Contour stacks read from files and triangulated by the Java mesher of the test tree. */
class ContourNativesTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture("vandrile_value_testsupport");

    @TempDir Path dir;

    /** One layer: (0, 0) and (10, 0) on a contour of value 1, (0, 10) on one of value 3. */
    static final String TRIANGLE =
            "contours\n<depth>\n0\n<contour>\n1 2\n0 0\n10 0\n<contour>\n3 1\n0 10\n";

    ValueContour3D stack;

    @BeforeEach
    void makeStack() {
        stack = natives.track(new ValueContour3D(), ValueContour3D::delete);
        stack.create();
    }

    int read(ValueContour3D target, String text) throws IOException {
        Path file = Files.createTempFile(dir, "contour", ".txt");
        Files.writeString(file, text);
        return target.readFile(file.toString());
    }

    @Test
    void layerInterpolatesAndGivesItsTriangulation() throws IOException {
        assertEquals(0, read(stack, TRIANGLE));
        assertEquals(1.4, stack.getValue(2, 2, 0), 1e-12);
        assertEquals(1.0, stack.getValue(20, 20), "the first of the equally near nodes");
        ValueContour2D[] layers = stack.getContours();
        assertEquals(1, layers.length);
        assertEquals(0.0, stack.getLayer(0));
        assertThrows(IndexOutOfBoundsException.class, () -> stack.getLayer(1));
        assertArrayEquals(new double[] {0, 0, 1, 10, 0, 1, 0, 10, 3}, layers[0].getPointVals());
        ByteBuffer triangles = layers[0].getNativeTris();
        assertTrue(triangles.isDirect());
        assertEquals(ByteOrder.LITTLE_ENDIAN, triangles.order());
        assertEquals(12, triangles.capacity());
        int[] corners = {triangles.getInt(0), triangles.getInt(4), triangles.getInt(8)};
        java.util.Arrays.sort(corners);
        assertArrayEquals(new int[] {0, 1, 2}, corners);

        stack.setName("Top – Ω");
        assertEquals("Top – Ω", stack.getName());
        assertEquals(4, stack.readFile(dir.resolve("missing.txt").toString()));
        assertEquals(1, read(stack, "h\n<bogus>\n"));
        assertEquals(3, read(stack, "h\n<contour>\n2 2\n5 5\n5 5\n"));
        assertEquals(2, read(stack, "h\n" + "x".repeat(121) + "\n"));
    }

    @Test
    void stackInterpolatesBetweenLayersWithItsOffset() throws IOException {
        String flat = "<contour>\n%d 3\n0 0\n10 0\n0 10\n";
        assertEquals(
                0,
                read(stack, "h\n<depth>\n0\n" + flat.formatted(10) + "<depth>\n100\n"
                        + flat.formatted(20)));
        assertEquals(15.0, stack.getValue(3, 3, 50));
        assertEquals(10.0, stack.getValue(3, 3, -5));
        assertEquals(20.0, stack.getValue(3, 3, 200));
        stack.setOffset(5);
        assertEquals(20.0, stack.getValue(3, 3, 50));
        assertEquals(20.0, stack.getValue(3, 3, 200));
        ValueContour3D empty = natives.track(new ValueContour3D(), ValueContour3D::delete);
        empty.create();
        assertEquals(0.0, empty.getValue(1, 2, 3), "a stack without layers is undefined");
    }

    @Test
    void layerMadeOnOneThreadEvaluatesOnOthers() throws Exception {
        assertEquals(0, read(stack, TRIANGLE));
        AtomicReference<Double> seen = new AtomicReference<>();
        Thread other = new Thread(() -> seen.set(stack.getValue(2, 2, 0)));
        other.start();
        other.join();
        assertEquals(1.4, seen.get(), 1e-12);

        ValueContour3D fresh = natives.track(new ValueContour3D(), ValueContour3D::delete);
        fresh.create();
        assertEquals(0, read(fresh, TRIANGLE));
        // The first triangulation runs on a thread the VM has to attach.
        assertEquals(1.4, ValueTestSupport.evaluateOnNativeThread(fresh, 2, 2, 0), 1e-12);
        assertEquals(1.4, fresh.getValue(2, 2, 0), 1e-12);
    }

    @Test
    void savedAndReloadedStackGivesTheSameValues() throws IOException {
        // The long contour at y = 0 is no Delaunay edge among the points above and below it, so
        // the mesher splits it with points of its own.
        String text =
                "h\n<depth>\n0\n<contour>\n1 2\n0 0\n100 0\n<contour>\n5 2\n50 1\n50 -1\n"
                        + "<contour>\n9 3\n0 40\n60 45\n100 30\n<depth>\n50\n"
                        + "<contour>\n2 3\n0 0\n50 10\n100 0\n<contour>\n4 1\n40 -20\n";
        assertEquals(0, read(stack, text));
        ValueContour2D layer = stack.getContours()[0];
        int inputs = layer.getPointVals().length / 3;
        ByteBuffer triangles = layer.getNativeTris();
        int largest = 0;
        for (int i = 0; i < triangles.capacity(); i += 4) largest = Math.max(largest, triangles.getInt(i));
        assertTrue(largest >= inputs, "the mesher added nodes");
        for (boolean textForm : new boolean[] {true, false}) {
            ValueContour3D back = natives.track(
                    ValueTestSupport.saveAndReload(
                            stack, dir.resolve("stack" + textForm).toString(), textForm),
                    ValueContour3D::delete);
            for (double x = -10; x <= 110; x += 3.7) {
                for (double y = -25; y <= 50; y += 2.9) {
                    for (double z : new double[] {-1, 20, 60}) {
                        assertEquals(stack.getValue(x, y, z), back.getValue(x, y, z),
                                x + ", " + y + ", " + z);
                    }
                }
            }
        }
    }
}
