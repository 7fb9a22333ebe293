package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.Reference;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;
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

    /** A command that waits in a buffer and names an object nothing else holds. */
    private interface WaitingCommand {
        /**
         * Makes objects with {@code made} and runs it, then writes into {@code waiting} a command
         * that names them and a request whose reply shows that the command ran on them. Of the
         * objects, only those put in {@code kept} stay reachable from the test: the check it
         * returns holds only plain values.
         */
        Consumer<ByteBuffer> write(CommandBuffer made, ByteBuffer reply, CommandBuffer waiting,
                List<Object> kept);
    }

    // An object that only a waiting command names (as the object of a call, as an argument, in a
    // list; the command's other objects stay reachable) is kept until that command's buffer runs:
    // a batch that another buffer runs meanwhile never sends its delete ahead of the command,
    // which would then fail on a deleted object, or pass over it without a word.
    @Test
    void objectsNamedOnlyByAWaitingCommandAreKeptUntilItRuns() {
        TestClassesLibrary.load();
        Map<String, WaitingCommand> cases = new LinkedHashMap<>();
        cases.put("the object of a call", (made, reply, waiting, kept) -> {
            GenericActor actor = new GenericActor(made);
            made.run(reply);
            actor.setVisible(waiting, false);
            actor.isVisible(waiting);
            return answer -> assertFalse(Object3D.readIsVisible(answer), "the call ran on it");
        });
        cases.put("an object argument", (made, reply, waiting, kept) -> {
            Scene scene = new Scene(made);
            OrthoCamera camera = new OrthoCamera(made);
            made.run(reply);
            kept.add(scene);
            scene.setCamera(waiting, camera);
            DispatchIndices.SceneMethods.getCamera(waiting, scene);
            int cameraKey = camera.key();
            return answer -> assertEquals(cameraKey, ObjectRef.read(answer).objectKey());
        });
        cases.put("an object in a list", (made, reply, waiting, kept) -> {
            GenericActor actor = new GenericActor(made);
            actor.beginUpdate(made);
            actor.addPoint(made, new float[] {1, 0, 0, 1}, new double[] {1, 2, 3});
            actor.endUpdate(made);
            BoundsCalculator bounds = new BoundsCalculator(made);
            made.run(reply);
            kept.add(bounds);
            bounds.addObjects(waiting, actor);
            bounds.getMax(waiting);
            return answer -> assertArrayEquals(new double[] {1, 2, 3},
                    BoundsCalculator.readCorner(answer), "the listed actor's bounds");
        });
        assertAll(cases.entrySet().stream().map(named -> () -> {
            CommandBuffer made = new CommandBuffer(1 << 10);
            CommandBuffer waiting = new CommandBuffer(1 << 10);
            CommandBuffer other = new CommandBuffer(1 << 10);
            ByteBuffer reply = CommandBuffer.replyBuffer(256);
            List<Object> kept = new ArrayList<>();
            Consumer<ByteBuffer> check = named.getValue().write(made, reply, waiting, kept);
            for (int i = 0; i < 20; i++) {
                System.gc();
                Thread.sleep(10);
                other.run(reply);
            }
            reply.clear();
            assertDoesNotThrow(() -> waiting.run(reply), named.getKey());
            reply.rewind();
            check.accept(reply);
            Reference.reachabilityFence(kept);
        }));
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
