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
        collectUntilFreed(out, reply);
        assertFalse(TestClassesLibrary.watchedSceneObjectAlive(),
                "the collected actor's native object is freed");
    }

    /** Collects and runs {@code out} until the watched object is gone, or for at most 5 s. */
    private static void collectUntilFreed(CommandBuffer out, ByteBuffer reply)
            throws InterruptedException {
        for (int i = 0; i < 500 && TestClassesLibrary.watchedSceneObjectAlive(); i++) {
            System.gc();
            Thread.sleep(10);
            out.run(reply);
        }
    }

    /** Writes the create of an actor into {@code out} without running it; returns its key. */
    private static int createUnrun(CommandBuffer out) {
        return new GenericActor(out).key();
    }

    // An actor dropped while its create waits in a buffer that has not run is kept until that
    // buffer runs: the batches another buffer runs meanwhile never send its delete ahead of its
    // create, which would leave the object registered for good.
    @Test
    void anActorDroppedBeforeItsCreateRanIsFreedOnceItHas() throws InterruptedException {
        TestClassesLibrary.load();
        CommandBuffer waiting = new CommandBuffer(1 << 10);
        CommandBuffer other = new CommandBuffer(1 << 10);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        int key = createUnrun(waiting);
        for (int i = 0; i < 20; i++) {
            System.gc();
            Thread.sleep(10);
            other.run(reply);
        }
        waiting.run(reply);
        TestClassesLibrary.watchSceneObject(key);

        collectUntilFreed(other, reply);
        assertFalse(TestClassesLibrary.watchedSceneObjectAlive(),
                "the actor is freed once its create has run and it is collected");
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
