package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * A geometry display and its material made from Java: initialised from a geometry stream of one
 * red triangle drawn with a NativeMaterial, bounded, picked by a ray, highlighted while hidden,
 * and kept as it was when a damaged stream fails its batch.
 */
class GeomDisplayTest {
    private static final float[] RED = {1, 0, 0, 1};
    private static final float[] TRIANGLE = {0, 0, 1, 4, 0, 1, 0, 4, 1};

    /** Face hits of a ray straight down through (x, y), and the first hit point. */
    private static int pick(CommandBuffer out, ByteBuffer reply, IObject object, float x, float y,
            float[] hit) {
        reply.clear();
        quenvale.io.nativexfer.testclasses.DispatchIndices.PickerMethods.staticPick(out,
                object, 0, new float[] {x, y, 5}, new float[] {0, 0, -1}, 10);
        out.run(reply);
        for (int i = 0; i < 3; i++) hit[i] = reply.getFloat(4 + 4 * i);
        return reply.getInt(0);
    }

    @Test
    void initialisedWithAMaterialBoundedPickedAndHighlighted() {
        TestClassesLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(256);

        NativeMaterial material = new NativeMaterial(out);
        material.init(out, GeomStreams.material(RED));
        GeomDisplay display = new GeomDisplay(out);
        display.init(out, GeomStreams.triangles(RED, material.key(), TRIANGLE));
        BoundsCalculator bounds = new BoundsCalculator(out);
        display.expandBounds(out, bounds);
        bounds.getMin(out);
        bounds.getMax(out);
        display.isVisible(out);
        out.run(reply);
        reply.rewind();
        assertArrayEquals(new double[] {0, 0, 1}, BoundsCalculator.readCorner(reply));
        assertArrayEquals(new double[] {4, 4, 1}, BoundsCalculator.readCorner(reply));
        assertTrue(Object3D.readIsVisible(reply));

        float[] hit = new float[3];
        assertEquals(1, pick(out, reply, display, 1, 1, hit), "the ray through the triangle");
        assertArrayEquals(new float[] {1, 1, 1}, hit, 1e-6f);
        assertEquals(0, pick(out, reply, display, 3, 3, hit), "beside its long edge");

        // Hidden but highlighted, it is still drawn and picked.
        display.setVisible(out, false);
        display.setHighlighted(out, true);
        display.isVisible(out);
        reply.clear();
        out.run(reply);
        assertTrue(Object3D.readIsVisible(reply));
        assertEquals(1, pick(out, reply, display, 1, 1, hit));

        // A damaged stream (a polyline of more points than the command holds) fails its batch;
        // the display keeps its triangle.
        GeomStreams damaged = new GeomStreams();
        damaged.u32(0).u32(0).u32(1).u32(0).u32(2);
        damaged.floats(RED).u32(0).f32(1).u32(0x1FFFF).f32(1).u32(0).u32(Integer.MAX_VALUE);
        display.init(out, damaged.bytes());
        Exception refused = assertThrows(Exception.class, () -> out.run(reply));
        assertTrue(refused.getMessage().contains("geometry stream"), refused.getMessage());
        assertEquals(1, pick(out, reply, display, 1, 1, hit));

        display.delete(out);
        material.delete(out);
        bounds.delete(out);
        out.run(reply);
    }
}
