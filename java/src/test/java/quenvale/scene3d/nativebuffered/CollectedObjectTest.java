package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * Scene objects that Java drops without a delete: the library lets their native objects go once
 * they are collected, with a later batch; an explicit delete is written once.
 */
class CollectedObjectTest {
    /** Makes an actor, runs its create, watches its native object and drops the Java object. */
    private static void makeAndDrop(CommandBuffer out, ByteBuffer reply) {
        GenericActor actor = new GenericActor(out);
        out.run(reply);
        TestClassesLibrary.watchSceneObject(actor.key());
    }

    @Test
    void anActorDroppedWithoutDeleteIsFreedAfterCollection() throws InterruptedException {
        TestClassesLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 10);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        makeAndDrop(out, reply);
        assertTrue(TestClassesLibrary.watchedSceneObjectAlive(), "held until collected");

        // Each batch sends the deletes queued so far; an empty one serves.
        for (int i = 0; i < 500 && TestClassesLibrary.watchedSceneObjectAlive(); i++) {
            System.gc();
            Thread.sleep(10);
            out.run(reply);
        }
        assertFalse(TestClassesLibrary.watchedSceneObjectAlive(),
                "the collected actor's native object is freed");
    }

    @Test
    void aDeleteIsWrittenOnce() {
        TestClassesLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 10);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        GenericActor actor = new GenericActor(out);
        BoundsCalculator bounds = new BoundsCalculator(out);
        out.run(reply);
        TestClassesLibrary.watchSceneObject(actor.key());

        actor.delete(out);
        actor.delete(out);
        bounds.delete(out);
        bounds.delete(out);
        assertEquals(2, out.count(), "one delete command per object");
        out.run(reply);
        assertFalse(TestClassesLibrary.watchedSceneObjectAlive());
    }
}
