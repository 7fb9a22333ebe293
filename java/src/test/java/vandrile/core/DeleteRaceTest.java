package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.legacy.nmt.AttributeSet;

/** Deletes of one native object on several threads at once free it once. */
class DeleteRaceTest {
    @BeforeAll
    static void loadLibraries() {
        ParamTestSupport.load();
    }

    @Test
    void threadsDeletingOneObjectFreeItOnce() throws Exception {
        final int rounds = 200;
        final int threads = 3;
        final int before = ParamTestSupport.countedSetsFreed();
        for (int round = 0; round < rounds; ++round) {
            AttributeSet owner = new AttributeSet();
            ParamTestSupport.createCountedSet(owner);
            // A wrapper on the same set, as getters make: its delete frees nothing.
            AttributeSet wrapper = new AttributeSet();
            wrapper.d_peerObj = owner.d_peerObj;
            assertNotEquals(0L, owner.d_peerObj);
            CyclicBarrier start = new CyclicBarrier(threads + 1);
            Thread[] deleters = new Thread[threads + 1];
            for (int t = 0; t <= threads; ++t) {
                AttributeSet deleting = t == threads ? wrapper : owner;
                deleters[t] = new Thread(() -> {
                    try {
                        start.await();
                    } catch (Exception e) {
                        throw new AssertionError(e);
                    }
                    deleting.destroy();
                });
                deleters[t].start();
            }
            for (Thread t : deleters) t.join();
            assertEquals(round + 1, ParamTestSupport.countedSetsFreed() - before, "round " + round);
            assertEquals(0L, owner.d_peerObj);
        }
    }
}
