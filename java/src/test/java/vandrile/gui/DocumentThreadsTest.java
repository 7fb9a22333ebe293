package vandrile.gui;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.NativeFixture;
import vandrile.legacy.nmt.AttributeSet;

/**
 * Two threads started together, each reading and deleting its own TOUGH documents and making,
 * filling, cloning, reading and destroying its own sets. The sets of both threads hold equal
 * contents in most rounds (and the new documents' defaults are equal), so they share the native
 * side's buffers of equal sets; each set still reads its own values.
 */
class DocumentThreadsTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    private static final int ROUNDS = 8_000;
    private static final int ROUNDS_PER_DOCUMENT = 250;
    /** A stored TOUGH document of the C++ tests: its model, grid and materials. */
    private static final String FIXTURE =
            System.getProperty("vandrile.testData") + "/tough/fixtures/tough-1005.txt";

    /** The first fault a thread met, or null. */
    private static String rounds(int thread, CyclicBarrier start) throws Exception {
        start.await();
        ToughDoc doc = null;
        try {
            for (int round = 0; round < ROUNDS; ++round) {
                if (round % ROUNDS_PER_DOCUMENT == 0) {
                    if (doc != null) doc.jniDelete();
                    doc = new ToughDoc();
                    doc.jniInit();
                    if (doc.readLegacyModel(FIXTURE) != 0) return "the document was not read";
                }
                String fault = round(doc, round, thread);
                if (fault != null) return "round " + round + ": " + fault;
            }
            return null;
        } finally {
            if (doc != null) doc.jniDelete();
        }
    }

    private static String round(ToughDoc doc, int round, int thread) {
        double x = round % 13;
        String text = "s" + (round % 7);
        AttributeSet set = new AttributeSet();
        set.create();
        AttributeSet clone = null;
        try {
            set.setParent(doc.getLegacyAttrs());
            set.addAttribute("X", x);
            set.addAttribute("S", text);
            set.beginMod();
            set.addAttribute("Y", x + 1);
            set.addAttribute("T", round % 5 == 0 ? thread : 0);
            set.endMod();
            clone = set.cloneAttributes();
            clone.addAttribute("X", x + 2);
            if (clone.getDouble("X") != x + 2) return "the clone's X reads " + clone.getDouble("X");
            if (!text.equals(clone.getString("S"))) return "the clone's S reads " + clone.getString("S");
            if (clone.getDouble("Y") != x + 1) return "the clone's Y reads " + clone.getDouble("Y");
            clone.removeAttribute("X");
            if (clone.isDefined("X")) return "the clone's X was not removed";
            if (set.getDouble("X") != x) return "the set's X reads " + set.getDouble("X");
            if (!text.equals(set.getString("S"))) return "the set's S reads " + set.getString("S");
            return null;
        } finally {
            if (clone != null) clone.destroy();
            set.destroy();
        }
    }

    @Test
    void setsAndDocumentsOfTwoThreadsKeepTheirOwnValues() throws Exception {
        CyclicBarrier start = new CyclicBarrier(2);
        String[] faults = new String[2];
        Throwable[] thrown = new Throwable[2];
        Thread other = new Thread(() -> {
            try {
                faults[1] = rounds(1, start);
            } catch (Throwable e) {
                thrown[1] = e;
            }
        });
        other.start();
        try {
            faults[0] = rounds(0, start);
        } catch (Throwable e) {
            thrown[0] = e;
        }
        other.join();
        for (int t = 0; t < 2; ++t) {
            if (thrown[t] != null) throw new AssertionError("thread " + t + " failed", thrown[t]);
            assertEquals(null, faults[t], "thread " + t);
        }
        // The library still answers after both threads.
        AttributeSet after = new AttributeSet();
        after.create();
        assertNotEquals(0L, after.d_peerObj);
        after.addAttribute("X", 1.0);
        assertEquals(1.0, after.getDouble("X"));
        after.destroy();
    }
}
