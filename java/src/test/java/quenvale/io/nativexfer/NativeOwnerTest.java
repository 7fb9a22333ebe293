package quenvale.io.nativexfer;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.Reference;
import java.lang.ref.WeakReference;
import java.nio.BufferOverflowException;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * The deletes of native objects whose Java owners delete them or are collected, when batches
 * fail: a delete is done only once it has run, so that no native object that Java dropped stays
 * behind.
 */
class NativeOwnerTest {
    /** A Java owner of a native Counter, as the scene classes own their objects. */
    private static final class OwnedCounter implements KeyedObject {
        private final NativeOwner owner;

        OwnedCounter(CommandBuffer out) {
            int key = NativeManager.newObjectKey();
            out.create(Counter.class, key);
            owner = new NativeOwner(this, key, out);
        }

        @Override
        public int key() {
            return owner.key();
        }

        void delete(CommandBuffer out) {
            owner.delete(out);
            Reference.reachabilityFence(this);
        }
    }

    /**
     * A Counter no Java object owns, which tells whether the Counters of other keys exist. It is
     * asked through plain batches ({@link Batch}), which send no collected deletes.
     */
    private static int probeKey;
    private static final KeyedObject PROBE = () -> probeKey;

    @BeforeAll
    static void makeProbe() {
        TestClassesLibrary.load();
        probeKey = NativeManager.newObjectKey();
        new Batch(64).create(Counter.class, probeKey).run(null);
    }

    @AfterAll
    static void deleteProbe() {
        new Batch(64).delete(probeKey).run(null);
    }

    /** How many of the keys name a Counter. */
    private static int alive(int... keys) {
        Batch batch = new Batch(17 * keys.length);
        ByteBuffer reply = Batch.replyBuffer(4 * keys.length);
        for (int key : keys) batch.call(Counter.class, probeKey, Counter.TOTAL_OF).arg(key);
        batch.run(reply);
        int count = 0;
        for (int i = 0; i < keys.length; i++) {
            if (reply.getInt(4 * i) != -1) count++;
        }
        return count;
    }

    private static int probeTotal() {
        ByteBuffer reply = Batch.replyBuffer(4);
        new Batch(64).call(Counter.class, probeKey, Counter.TOTAL_OF).arg(probeKey).run(reply);
        return reply.getInt(0);
    }

    /** Collects until the deletes of all the keys wait in the queue, for at most 10 s. */
    private static void awaitQueued(List<Integer> keys) throws InterruptedException {
        awaitQueued(keys, "the owners");
    }

    /** The same, naming what waits in the failure. */
    private static void awaitQueued(List<Integer> keys, String what) throws InterruptedException {
        for (int i = 0; i < 1000; i++) {
            System.gc();
            Thread.sleep(10);
            if (NativeOwner.collectedKeys().containsAll(keys)) return;
        }
        throw new AssertionError(what + ": the deletes were not queued");
    }

    /**
     * A way a command of a batch fails, written into a buffer; one cut short must end its batch,
     * since the bytes after it would be read as its missing argument.
     */
    private record Failure(String name, Consumer<CommandBuffer> write, boolean endsTheBatch) {}

    private static final List<Failure> FAILURES = List.of(
            new Failure("an unknown object", out -> {
                int unknown = NativeManager.newObjectKey();
                out.call(Counter.class, () -> unknown, Counter.ADD);
                out.putInt(1);
            }, false),
            new Failure("a refused argument", out -> {
                out.call(Counter.class, PROBE, Counter.FAIL);
                out.putString("refused");
            }, false),
            new Failure("a command cut short",
                    out -> out.call(Counter.class, PROBE, Counter.ADD), true));

    /**
     * Writes into {@code out} a command that adds one to the probe, the failure, then what {@code
     * after} writes; runs the batch and checks that it failed with the command before the failure
     * run and none after.
     */
    private static void runFailing(CommandBuffer out, Failure failure,
            Consumer<CommandBuffer> after) {
        int total = probeTotal();
        out.call(Counter.class, PROBE, Counter.ADD);
        out.putInt(1);
        failure.write().accept(out);
        after.accept(out);
        assertThrows(Exception.class, () -> out.run(null), failure.name());
        assertEquals(total + 1, probeTotal(), failure.name() + ": only the command before ran");
    }

    // An owner collected before a batch whose own command fails: its delete runs all the same,
    // ahead of the batch's commands, instead of leaving the queue unsent.
    @Test
    void aCollectedOwnersDeleteRunsWhateverTheBatchsCommandsDo() {
        assertAll(FAILURES.stream().map(failure -> (Executable) () -> {
            CommandBuffer out = new CommandBuffer(1 << 10);
            int key = new OwnedCounter(out).key();
            out.run(null);
            awaitQueued(List.of(key));
            runFailing(out, failure, buffer -> {
                if (!failure.endsTheBatch()) {
                    buffer.call(Counter.class, PROBE, Counter.ADD);
                    buffer.putInt(2);
                }
            });
            assertEquals(0, alive(key), failure.name() + ": the collected Counter is freed");
            assertFalse(NativeOwner.collectedKeys().contains(key), failure.name());
        }));
    }

    // An explicit delete written after a failing command did not run: the owner writes it again
    // with its next delete, or its collection queues it, also when the owner was collected while
    // the delete waited. One that ran before the failing command is done: a second delete writes
    // nothing.
    @Test
    void anExplicitDeleteThatAFailingBatchDidNotRunIsSentAgain() {
        assertAll(FAILURES.stream().filter(failure -> !failure.endsTheBatch())
                .map(failure -> (Executable) () -> {
            String kind = failure.name();
            CommandBuffer out = new CommandBuffer(1 << 10);
            // Deleted before the failure, deleted after it and again, deleted after it and
            // dropped, deleted after it and dropped before the batch ran. Held only here, so
            // that dropping one is clearing its entry.
            OwnedCounter[] owners = new OwnedCounter[4];
            int[] keys = new int[owners.length];
            for (int i = 0; i < owners.length; i++) {
                owners[i] = new OwnedCounter(out);
                keys[i] = owners[i].key();
            }
            out.run(null);

            owners[0].delete(out);
            runFailing(out, failure, buffer -> {
                for (int i = 1; i < owners.length; i++) owners[i].delete(buffer);
                owners[3] = null;
                for (int i = 0; i < 20; i++) {
                    System.gc();
                    sleep(10);
                }
            });
            assertEquals(3, alive(keys), kind + ": only the delete before the failure ran");

            owners[0].delete(out);
            owners[1].delete(out);
            assertEquals(1, out.count(), kind + ": the delete that did not run is written again");
            out.run(null);
            assertEquals(0, alive(keys[0], keys[1]), kind);

            owners[2] = null;
            awaitFreed(out, keys);
            assertEquals(0, alive(keys), kind + ": the dropped owners' Counters are freed");
            assertFalse(NativeOwner.collectedKeys().contains(keys[2]), kind);
            assertFalse(NativeOwner.collectedKeys().contains(keys[3]), kind);
        }));
    }

    // A batch of collected deletes that fails puts back those that did not run: here the thread
    // has a command that a plain dispatch left half sent, which refuses the batch before any of
    // the deletes runs.
    @Test
    void aFailingBatchOfCollectedDeletesPutsThemBack() throws InterruptedException {
        CommandBuffer out = new CommandBuffer(1 << 10);
        OwnedCounter[] owners = {new OwnedCounter(out), new OwnedCounter(out)};
        int[] keys = {owners[0].key(), owners[1].key()};
        out.run(null);
        owners[0] = null;
        owners[1] = null;
        awaitQueued(List.of(keys[0], keys[1]));

        int total = probeTotal();
        byte[] call = new Batch(64).call(Counter.class, probeKey, Counter.ADD).arg(1).bytes();
        NativeManager.dispatch(Batch.direct(call, 0, 5), null, 1, true, 0, 5);
        assertThrows(IllegalStateException.class, () -> out.run(null));
        assertEquals(0, NativeManager.commandsRun());
        assertTrue(NativeOwner.collectedKeys().containsAll(List.of(keys[0], keys[1])),
                "the deletes are queued again");
        NativeManager.dispatch(Batch.direct(call, 5, call.length), Batch.replyBuffer(4), 1, false,
                call.length - 5, 0);
        assertEquals(total + 1, probeTotal(), "the half-sent command ran once, completed");
        assertEquals(2, alive(keys), "no delete ran");

        out.run(null);
        assertEquals(0, alive(keys), "the next run sends them");
    }

    /** A way a buffer that holds an explicit delete ends without running it. */
    private enum Ending {
        CLEARED, DROPPED, DROPPED_AFTER_AN_OVERFLOW
    }

    /** What the owner does after its delete was written. */
    private enum Then {
        DELETES_AGAIN, IS_COLLECTED_AFTER, IS_COLLECTED_WHILE_ITS_DELETE_WAITS
    }

    /**
     * Writes the delete of {@code owners[0]} into a buffer that ends as {@code ending} without
     * running it; drops the owner first when {@code then} says so. The buffer is unreachable
     * once this returns.
     */
    private static void writeDeleteAndEnd(OwnedCounter[] owners, Ending ending, Then then) {
        CommandBuffer out = new CommandBuffer(64);
        owners[0].delete(out);
        assertEquals(1, out.count());
        if (then == Then.IS_COLLECTED_WHILE_ITS_DELETE_WAITS) {
            WeakReference<OwnedCounter> dropped = new WeakReference<>(owners[0]);
            owners[0] = null;
            for (int i = 0; i < 1000 && dropped.get() != null; i++) {
                System.gc();
                sleep(10);
            }
            assertNull(dropped.get(), "the owner was collected while its delete waited");
        }
        switch (ending) {
            case CLEARED -> {
                out.clear();
                assertEquals(0, out.count());
            }
            case DROPPED -> {}
            case DROPPED_AFTER_AN_OVERFLOW -> assertThrows(BufferOverflowException.class, () -> {
                while (true) out.call(Counter.class, PROBE, Counter.ADD).putInt(1);
            });
        }
    }

    // An explicit delete written into a buffer that is cleared, or collected, without running it
    // did not run: the owner writes it again with its next delete, and its collection queues it,
    // also when the owner was collected while the delete waited.
    @Test
    void anExplicitDeleteOfABufferThatNeverRunsCountsAsNotRun() {
        List<Executable> rows = new ArrayList<>();
        for (Ending ending : Ending.values()) {
            for (Then then : Then.values()) {
                rows.add(() -> {
                    String row = ending + ", then the owner " + then;
                    CommandBuffer make = new CommandBuffer(64);
                    OwnedCounter[] owners = {new OwnedCounter(make)};
                    int key = owners[0].key();
                    make.run(null);

                    writeDeleteAndEnd(owners, ending, then);
                    if (then == Then.DELETES_AGAIN) {
                        awaitWrittenAgain(owners[0], row);
                    } else {
                        owners[0] = null;
                        awaitQueued(List.of(key), row);
                        make.run(null);
                    }
                    assertEquals(0, alive(key), row + ": the Counter is freed");
                    assertFalse(NativeOwner.collectedKeys().contains(key), row);
                });
            }
        }
        assertAll(rows);
    }

    /**
     * Deletes the owner into a fresh buffer until the delete is written (the buffer that held it
     * before was settled), for at most 10 s, and runs it.
     */
    private static void awaitWrittenAgain(OwnedCounter owner, String row) {
        for (int i = 0; i < 1000; i++) {
            CommandBuffer again = new CommandBuffer(64);
            owner.delete(again);
            if (again.count() == 1) {
                again.run(null);
                return;
            }
            System.gc();
            sleep(10);
        }
        throw new AssertionError(row + ": the second delete wrote nothing");
    }

    /** What a batch that a thread's pending command refuses holds. */
    private record Held(String name, int collected, boolean explicitDelete, int added) {}

    // A command that a plain dispatch of the thread left pending, whole or in part, refuses the
    // thread's next run with an IllegalStateException that names it, before anything is sent: it
    // neither runs as the first command of a batch nor takes the place of the batch's last. The
    // buffer keeps its commands, and runs them once the thread has completed its command.
    @Test
    void aCommandLeftPendingRefusesARunBeforeAnythingIsSent() {
        List<Held> batches = List.of(
                new Held("three collected deletes", 3, false, 0),
                new Held("an explicit delete as the only command", 0, true, 0),
                new Held("a call", 0, false, 100),
                new Held("collected deletes, an explicit delete and a call", 2, true, 100));
        byte[] pending = new Batch(64).call(Counter.class, probeKey, Counter.ADD).arg(10).bytes();
        assertAll(batches.stream().flatMap(held -> Stream.of(pending.length, 7).map(sent ->
                (Executable) () -> {
            String row = held.name() + ", " + sent + " bytes of the command pending";
            CommandBuffer out = new CommandBuffer(1 << 10);
            OwnedCounter[] owners = new OwnedCounter[held.collected() + 1];
            int[] keys = new int[owners.length];
            for (int i = 0; i < owners.length; i++) {
                owners[i] = new OwnedCounter(out);
                keys[i] = owners[i].key();
            }
            out.run(null);
            List<Integer> collected = new ArrayList<>();
            for (int i = 0; i < held.collected(); i++) {
                collected.add(keys[i]);
                owners[i] = null;
            }
            if (!collected.isEmpty()) awaitQueued(collected);
            OwnedCounter last = owners[owners.length - 1];
            if (held.explicitDelete()) last.delete(out);
            if (held.added() != 0) {
                out.call(Counter.class, PROBE, Counter.ADD);
                out.putInt(held.added());
            }
            int count = out.count();
            int total = probeTotal();

            ByteBuffer reply = Batch.replyBuffer(4);
            NativeManager.dispatch(Batch.direct(pending, 0, sent), reply, 1, true, 0, sent);
            IllegalStateException refused =
                    assertThrows(IllegalStateException.class, () -> out.run(reply), row);
            assertTrue(refused.getMessage().contains("a call (class key "
                    + Batch.key(Counter.class) + (sent == pending.length
                            ? ", object key " + probeKey + ", method " + Counter.ADD + ")"
                            : ")") + ", " + sent + " of its bytes"),
                    row + ": " + refused.getMessage());
            assertEquals(0, NativeManager.commandsRun(), row);
            assertEquals(count, out.count(), row + ": the buffer keeps its commands");
            assertTrue(NativeOwner.collectedKeys().containsAll(collected),
                    row + ": the collected deletes wait");

            NativeManager.dispatch(Batch.direct(pending, sent, pending.length), reply, 1, false,
                    pending.length - sent, 0);
            assertEquals(total + 10, probeTotal(), row + ": the pending command ran once");
            int deleted = held.collected() + (held.explicitDelete() ? 1 : 0);
            assertEquals(keys.length, alive(keys), row + ": no delete ran before the run");

            out.run(reply);
            assertEquals(keys.length - deleted, alive(keys), row + ": every delete ran once");
            assertEquals(total + 10 + held.added(), probeTotal(), row + ": the call ran once");
            assertEquals(0, out.count(), row);
            if (!held.explicitDelete()) last.delete(out);
            out.run(null);
            Reference.reachabilityFence(last);
        })));
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            throw new AssertionError(e);
        }
    }

    /** Collects and runs {@code out} until none of the keys names a Counter, for at most 10 s. */
    private static void awaitFreed(CommandBuffer out, int... keys) {
        for (int i = 0; i < 1000 && alive(keys) > 0; i++) {
            System.gc();
            sleep(10);
            out.run(null);
        }
    }

    // A burst of collections drains in a few runs, whatever the room of the buffers that run.
    @Test
    void aLargeBacklogDrainsInAFewRunsOfASmallBuffer() throws InterruptedException {
        final int owners = 100_000;
        int[] keys = new int[owners];
        List<Integer> queued = new ArrayList<>(owners);
        // All are kept until made, so that no run of this buffer sends a delete of them.
        OwnedCounter[] made = new OwnedCounter[owners];
        CommandBuffer make = new CommandBuffer(9 * 10_000);
        for (int i = 0; i < owners; i++) {
            made[i] = new OwnedCounter(make);
            keys[i] = made[i].key();
            queued.add(keys[i]);
            if (make.count() == 10_000) make.run(null);
        }
        make.run(null);
        made = null;
        awaitQueued(queued);
        assertEquals(owners, alive(keys));

        CommandBuffer small = new CommandBuffer(64);
        int runs = 0;
        while (alive(keys) > 0 && runs < 10) {
            small.run(null);
            runs++;
        }
        assertEquals(0, alive(keys), "the backlog drained");
        assertTrue(runs <= (owners + NativeOwner.DELETES_PER_RUN - 1) / NativeOwner.DELETES_PER_RUN,
                runs + " runs of a 64-byte buffer");
        Set<Integer> left = NativeOwner.collectedKeys();
        left.retainAll(queued);
        assertEquals(Set.of(), left);
    }
}
