package quenvale.io.nativexfer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;
import quenvale.io.nativexfer.testclasses.Ticket;

/** The bridge's lock against Java's monitors, and its per-thread state. */
class DispatchLockTest {
    private static final long WAIT_MS = 20_000;

    @BeforeAll
    static void loadTestClasses() {
        TestClassesLibrary.load();
    }

    /**
     * One thread holds NativeManager's monitor, which the bridge's class-key upcall
     * (sRegisterClass) takes, while another thread's batch returns the first Ticket, whose class
     * key Java has not handed out yet. The holder then dispatches a batch of its own: it must run,
     * so the batch waiting for the monitor must not hold the dispatch lock.
     */
    @Test
    void aThreadHoldingTheUpcallsMonitorCanDispatch() throws Exception {
        int counter = NativeManager.newObjectKey();
        new Batch(64).create(Counter.class, counter).init(counter).arg(0)
                .run(Batch.replyBuffer(16));
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        ByteBuffer ticketReply = Batch.replyBuffer(64);
        // Both batches are written first: writing one asks for class keys as well.
        Batch asking = new Batch(64).call(Counter.class, counter, Counter.TICKET)
                .call(Counter.class, counter, Counter.ADD).arg(5);
        Batch holding = new Batch(64).call(Counter.class, counter, Counter.ADD).arg(1);
        Thread asker = daemon("asker", failures, () -> asking.run(ticketReply));
        CountDownLatch holds = new CountDownLatch(1);
        int[] holderTotal = {0};
        Thread holder = daemon("holder", failures, () -> {
            synchronized (NativeManager.class) {
                holds.countDown();
                long deadline = System.currentTimeMillis() + WAIT_MS;
                while (asker.getState() != Thread.State.BLOCKED) {
                    if (System.currentTimeMillis() > deadline) {
                        throw new AssertionError("the asker never waited for the monitor");
                    }
                    Thread.sleep(1);
                }
                ByteBuffer out = Batch.replyBuffer(16);
                holding.run(out);
                holderTotal[0] = out.getInt(0);
            }
        });
        holder.start();
        assertTrue(holds.await(WAIT_MS, TimeUnit.MILLISECONDS));
        asker.start();
        holder.join(WAIT_MS);
        asker.join(WAIT_MS);
        assertFalse(holder.isAlive(), "the monitor's holder and the dispatching thread deadlock");
        assertFalse(asker.isAlive(), "the batch that asks for a class key never ends");
        if (!failures.isEmpty()) throw new AssertionError(failures.peek());

        assertEquals(6, holderTotal[0], "the holder's batch ran after the asker's, whole");
        assertEquals(NativeManager.sRegisterClass(Ticket.class), ticketReply.getInt(0),
                "the Ticket's record carries the class key Java handed out");
        assertEquals(0, ticketReply.getInt(4), "the Ticket is parked for Java");
        assertEquals(5, ticketReply.getInt(16), "the reply after the Ticket's record");
    }

    /** Java threads that dispatch and end, and native threads that attach, dispatch and detach. */
    @Test
    void threadsThatEndLeaveNoBridgeStateBehind() throws Exception {
        int before = TestClassesLibrary.nativeImplCount();
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            threads.add(daemon("dispatcher-" + t, failures, () -> {
                int key = NativeManager.newObjectKey();
                ByteBuffer out = Batch.replyBuffer(16);
                new Batch(64).create(Counter.class, key).init(key).arg(2)
                        .call(Counter.class, key, Counter.ADD).arg(3).delete(key).run(out);
                assertEquals(5, out.getInt(0));
                assertTrue(TestClassesLibrary.nativeImplCount() > before);
            }));
        }
        for (Thread thread : threads) thread.start();
        for (Thread thread : threads) thread.join(WAIT_MS);
        if (!failures.isEmpty()) throw new AssertionError(failures.peek());
        awaitCount(before, "Java threads that dispatched and ended");

        TestClassesLibrary.attachDispatchDetach(8);
        awaitCount(before, "native threads that attached, dispatched and detached");
    }

    /** A thread's state goes when the thread ends, which is a little after join returns. */
    private static void awaitCount(int expected, String what) throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MS;
        while (TestClassesLibrary.nativeImplCount() != expected) {
            if (System.currentTimeMillis() > deadline) {
                fail(what + " left " + (TestClassesLibrary.nativeImplCount() - expected)
                        + " per-thread states behind");
            }
            Thread.sleep(5);
        }
    }

    private interface Body {
        void run() throws Exception;
    }

    private static Thread daemon(String name, ConcurrentLinkedQueue<Throwable> failures, Body body) {
        Thread thread = new Thread(() -> {
            try {
                body.run();
            } catch (Throwable failure) {
                failures.add(failure);
            }
        }, name);
        thread.setDaemon(true);
        return thread;
    }
}
