package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.KeyedObject;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * A generic actor driven from Java through the command writers the build writes from its native
 * table: created, filled with a red triangle and a translucent line, its line stipple and point
 * size set, bounded, picked by a ray, hidden, and deleted.
 */
class GenericActorTest {
    private static final float[] RED = {1, 0, 0, 1};
    private static final float[] GREEN_HALF = {0, 1, 0, 0.5f};

    /** Face hits of a ray straight down through (x, y), and the first hit point. */
    private static int pick(CommandBuffer out, ByteBuffer reply, IObject object, float x, float y,
            float[] hit) {
        reply.clear();
        DispatchIndicesPicker.pick(out, object, 0, new float[] {x, y, 5},
                new float[] {0, 0, -1}, 10);
        out.run(reply);
        int count = reply.getInt(0);
        for (int i = 0; i < 3; i++) hit[i] = reply.getFloat(4 + 4 * i);
        return count;
    }

    @Test
    void createdFilledPickedAndDeletedFromJava() {
        TestClassesLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(256);

        GenericActor actor = new GenericActor(out);
        BoundsCalculator bounds = new BoundsCalculator(out);
        actor.beginUpdate(out);
        actor.addTriangle(out, RED, new double[] {0, 0, 1}, new double[] {4, 0, 1},
                new double[] {0, 4, 1});
        actor.addLine(out, GREEN_HALF, new double[] {0, 0, 0}, new double[] {-1, 2, 3});
        actor.setLineStipple(out, 2, (char) 0xF0F0);
        actor.setPointSize(out, 3);
        actor.endUpdate(out);
        actor.expandBounds(out, bounds);
        bounds.getMin(out);
        bounds.getMax(out);
        actor.isVisible(out);
        out.run(reply);
        reply.rewind();
        assertArrayEquals(new double[] {-1, 0, 0}, BoundsCalculator.readCorner(reply));
        assertArrayEquals(new double[] {4, 4, 3}, BoundsCalculator.readCorner(reply));
        assertTrue(Object3D.readIsVisible(reply));

        float[] hit = new float[3];
        assertEquals(1, pick(out, reply, actor, 1, 1, hit), "the ray through the triangle");
        assertArrayEquals(new float[] {1, 1, 1}, hit, 1e-6f);
        assertEquals(0, pick(out, reply, actor, 3, 3, hit), "beside the triangle's long edge");

        actor.setVisible(out, false);
        actor.isVisible(out);
        reply.clear();
        out.run(reply);
        assertFalse(Object3D.readIsVisible(reply));
        assertEquals(0, pick(out, reply, actor, 1, 1, hit), "a hidden actor is not picked");

        actor.delete(out);
        bounds.delete(out);
        out.run(reply);
        assertEquals(-1, pick(out, reply, actor, 1, 1, hit), "the key names no object any more");

        // A call on the deleted actor is refused as a stale object, never followed.
        actor.setLineWidth(out, 2.0);
        IllegalStateException stale = assertThrows(IllegalStateException.class, () -> out.run(reply));
        assertTrue(stale.getMessage().contains("object key"), stale.getMessage());
    }

    /** A writer refuses an array of another length than the wire's before anything is sent. */
    @Test
    void anArrayOfTheWrongLengthIsRefusedInJava() {
        TestClassesLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 10);
        GenericActor actor = new GenericActor(out);
        int size = out.size();
        assertThrows(IllegalArgumentException.class,
                () -> actor.addPoint(out, RED, new double[] {1, 2}));
        assertThrows(IllegalArgumentException.class,
                () -> actor.addPoint(out, new float[] {1, 0, 0}, new double[] {1, 2, 3}));
        assertEquals(size, out.size(), "nothing of the refused calls was written");
        actor.delete(out);
        out.run(CommandBuffer.replyBuffer(16));
    }

    /** The picker's writer, which the build writes into the test classes' DispatchIndices. */
    private static final class DispatchIndicesPicker {
        static void pick(CommandBuffer out, KeyedObject object, int mode, float[] origin,
                float[] direction, float length) {
            quenvale.io.nativexfer.testclasses.DispatchIndices.PickerMethods.staticPick(out, object,
                    mode, origin, direction, length);
        }
    }
}
