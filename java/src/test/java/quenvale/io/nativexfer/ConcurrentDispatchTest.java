package quenvale.io.nativexfer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/** Threads that dispatch at once, as the renderer and the user interface do. */
class ConcurrentDispatchTest {
    private static final int THREADS = 2;
    private static final int ROUNDS = 2000;

    @BeforeAll
    static void loadTestClasses() {
        TestClassesLibrary.load();
    }

    /**
     * Each thread drives a Counter of its own: whole batches that park and connect objects, a
     * command split over two calls, a failing batch now and then and single JNI calls. Every reply
     * must be the one a thread alone would get.
     */
    @Test
    void batchesOfTwoThreadsRunWholeAndGetTheirOwnReplies() throws Exception {
        CyclicBarrier start = new CyclicBarrier(THREADS);
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    drive();
                } catch (Throwable failure) {
                    failures.add(failure);
                }
            }, "dispatch-" + t);
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join(120_000);
        for (Thread thread : threads) assertFalse(thread.isAlive(), thread.getName() + " hangs");
        if (!failures.isEmpty()) throw new AssertionError(failures.peek());
    }

    private static void drive() {
        ByteBuffer out = Batch.replyBuffer(64);
        int key = NativeManager.newObjectKey();
        new Batch(64).create(Counter.class, key).init(key).arg(0).run(out);
        int total = 0;
        for (int round = 1; round <= ROUNDS; round++) {
            new Batch(64)
                    .call(Counter.class, key, Counter.ADD).arg(1)
                    .call(Counter.class, key, Counter.SPAWN)
                    .callStatic(Counter.class, Counter.STATIC_SUM).arg(round).arg(1)
                    .run(out);
            total++;
            assertEquals(total, out.getInt(0), "total after the whole batch");
            assertEquals(Batch.key(Counter.class), out.getInt(4), "class key of the spawned object");
            assertEquals(0, out.getInt(8), "the spawned object is parked");
            long address = out.getLong(12);
            assertEquals(round + 1, out.getInt(20), "static sum");

            int spawned = NativeManager.newObjectKey();
            new Batch(64)
                    .connectPeers(Batch.key(Counter.class), spawned, address)
                    .call(Counter.class, spawned, Counter.ADD).arg(round)
                    .delete(spawned)
                    .run(out);
            assertEquals(round, out.getInt(0), "the connected object");

            byte[] message = new Batch(64).call(Counter.class, key, Counter.ADD).arg(1).bytes();
            NativeManager.dispatch(Batch.direct(message, 0, 9), out, 1, true, 0, 9);
            NativeManager.dispatch(Batch.direct(message, 9, message.length), out, 1, false,
                    message.length - 9, 0);
            total++;
            assertEquals(total, out.getInt(0), "total after the split command");

            if (round % 50 == 0) {
                Batch failing = new Batch(64).call(Counter.class, key, Counter.FAIL)
                        .arg("stop " + round).call(Counter.class, key, Counter.ADD).arg(100);
                Exception error = assertThrows(Exception.class, () -> failing.run(out));
                assertEquals("stop " + round, error.getMessage());
                total++;
                assertEquals(total, Counter.addDirect(key, 1), "single JNI call");
            }
        }
    }
}
