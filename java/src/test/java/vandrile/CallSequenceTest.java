package vandrile;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.CyclicBarrier;
import java.util.function.LongSupplier;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import vandrile.core.LeakAccount;
import vandrile.core.NativeAllocations;
import vandrile.core.NativeFixture;

/**
 * Seeded random call sequences through the Java classes of the natives: documents made, read,
 * cleared and deleted, grids made and edited, cells split, merged and given sets, sets cloned,
 * given parents, holds and materials and destroyed, materials walked, extra cells and their
 * connections, modules with their TOUGHREACT lists and setters, reservoir models and their faces,
 * in any order and across owners. A small model ({@link CallSequences}) says what each call must
 * answer: the result a read must give, {@link IllegalStateException} for an object whose owner
 * freed it, a refusal where an argument is of another owner or out of range. The address
 * sanitizer decides the rest: the tag's CTest run (java_call_sequences) preloads it.
 *
 * <p>CI runs seeds 1 to {@link #CI_SEED_COUNT}. {@code VANDRILE_SEQ_SEEDS=<n>} (or the system
 * property {@code vandrile.seq.seeds}) runs n seeds from {@code VANDRILE_SEQ_FIRST_SEED} (default
 * 1), {@code VANDRILE_SEQ_LENGTH} sets the calls per seed, and {@code VANDRILE_SEQ_TRACE=1}
 * prints each call before it runs (for a seed that stops the process), {@code
 * VANDRILE_SEQ_WITHOUT=<name>,...} leaves operations out of the table (to tell one fault from
 * another that a seed meets first; the names are SequenceOps's), {@code VANDRILE_SEQ_WITH} puts
 * back those {@link #KNOWN_FAULTS} leaves out. Each seed's number goes to standard error before it
 * runs; {@code scripts/call-sequences.sh} runs any number of them.
 *
 * <p>Then pairs of seeds run on two threads at once ({@code VANDRILE_SEQ_PAIRS}, {@code
 * VANDRILE_SEQ_FIRST_PAIR}; see {@link #runPairs}). In a sanitizer build each seed balances a leak
 * account ({@link vandrile.core.NativeAllocations}) once it freed all it made: the library's
 * blocks allocated for the thread's calls must be back where they were, within {@link
 * #LEAK_MARGIN} ({@code VANDRILE_SEQ_LEAK_MARGIN}; {@code VANDRILE_SEQ_BALANCE_EVERY=<n>} balances
 * after every n calls too, {@code VANDRILE_SEQ_LEAKS=0} keeps no account). docs/testing.md has
 * the details.
 */
@Tag("callsequences")
class CallSequenceTest {
    @RegisterExtension final NativeFixture natives = new NativeFixture();

    /**
     * The seeds CI runs (1 to this): about 2 s a seed under the sanitizer on 2 cores once the VM is
     * warm (docs/testing.md has the measured time).
     */
    static final int CI_SEED_COUNT = 50;
    static final int DEFAULT_LENGTH = 400;

    private static long setting(String env, String property, long fallback) {
        String text = System.getenv(env);
        if (text == null || text.isEmpty()) text = System.getProperty(property);
        return text == null || text.isEmpty() ? fallback : Long.parseLong(text.trim());
    }

    /**
     * Operations left out unless named in {@code VANDRILE_SEQ_WITH} (or {@code all}): each meets a
     * fault of the library that is known and mended elsewhere, and the reason says which.
     */
    static final Map<String, String> KNOWN_FAULTS = Map.of();

    /** The pairs of seeds CI runs on two threads at once (1 to this). */
    static final int CI_PAIR_COUNT = 10;

    /**
     * The bytes a balance of the leak account may be over the last one on a seed's second run
     * (the first may warm the library's caches); docs/testing.md says what stays below it.
     */
    static final long LEAK_MARGIN = 1024;

    private static String text(String env, String property, String fallback) {
        String text = System.getenv(env);
        if (text == null || text.isEmpty()) text = System.getProperty(property);
        return text == null || text.isEmpty() ? fallback : text.trim();
    }

    private static Set<String> names(String list) {
        Set<String> names = new HashSet<>();
        for (String name : list.split(","))
            if (!name.isBlank()) names.add(name.trim());
        return names;
    }

    /** What the seeds of a run share: the settings, and what they found. */
    private static final class Runs {
        final String data = System.getProperty("vandrile.testData");
        final int length =
                (int) setting("VANDRILE_SEQ_LENGTH", "vandrile.seq.length", DEFAULT_LENGTH);
        final boolean trace = setting("VANDRILE_SEQ_TRACE", "vandrile.seq.trace", 0) != 0;
        final int balanceEvery =
                (int) setting("VANDRILE_SEQ_BALANCE_EVERY", "vandrile.seq.balanceEvery", 0);
        final long margin =
                setting("VANDRILE_SEQ_LEAK_MARGIN", "vandrile.seq.leakMargin", LEAK_MARGIN);
        final boolean leaks = setting("VANDRILE_SEQ_LEAKS", "vandrile.seq.leaks", 1) != 0;
        final boolean pairLeaks =
                setting("VANDRILE_SEQ_PAIR_LEAKS", "vandrile.seq.pairLeaks", 0) != 0;
        final Set<String> without =
                names(text("VANDRILE_SEQ_WITHOUT", "vandrile.seq.without", ""));
        final List<String> failed = Collections.synchronizedList(new ArrayList<>());
        final StringBuffer reports = new StringBuffer();

        Runs() {
            Set<String> with = names(text("VANDRILE_SEQ_WITH", "vandrile.seq.with", ""));
            for (String known : KNOWN_FAULTS.keySet())
                if (!with.contains(known) && !with.contains("all")) without.add(known);
        }

        /** The leak account of the calling thread, or null when this build keeps none. */
        LongSupplier account() {
            if (!leaks || !NativeAllocations.joinThisThread()) return null;
            return NativeAllocations::threadBytes;
        }

        /** One seed's sequence, named name, sharing the sets given with another thread's. */
        void run(String name, long seed, LongSupplier account, boolean warmUp,
                List<SequenceRoundTrips.Shared> shared) {
            // A balance over the margin may also be thread-local scratch room or the spare nodes
            // of the topology trees warming.
            String failure = LeakAccount.runSeed(name, length, showLeaks -> {
                CallSequences run = new CallSequences(seed, data, trace, without);
                run.account = warmUp ? null : account;
                run.leakMargin = margin;
                run.balanceEvery = balanceEvery;
                run.shared = shared;
                run.showLeaks = showLeaks;
                return run;
            });
            if (failure == null) return;
            failed.add(name);
            reports.append(failure).append('\n');
        }
    }

    private static void say(String format, Object... args) {
        System.err.printf(format + "%n", args);
        System.err.flush();
    }

    @Test
    void seededCallSequencesAnswerWhatTheModelSays() throws Exception {
        // Either count given alone runs its mode alone.
        boolean seedsGiven = !text("VANDRILE_SEQ_SEEDS", "vandrile.seq.seeds", "").isEmpty();
        boolean pairsGiven = !text("VANDRILE_SEQ_PAIRS", "vandrile.seq.pairs", "").isEmpty();
        long count = setting(
                "VANDRILE_SEQ_SEEDS", "vandrile.seq.seeds", pairsGiven ? 0 : CI_SEED_COUNT);
        long first = setting("VANDRILE_SEQ_FIRST_SEED", "vandrile.seq.firstSeed", 1);
        long pairs = setting(
                "VANDRILE_SEQ_PAIRS", "vandrile.seq.pairs", seedsGiven ? 0 : CI_PAIR_COUNT);
        long firstPair = setting("VANDRILE_SEQ_FIRST_PAIR", "vandrile.seq.firstPair", 1);
        Runs runs = new Runs();
        for (Map.Entry<String, String> known : new java.util.TreeMap<>(KNOWN_FAULTS).entrySet())
            if (runs.without.contains(known.getKey()))
                say("left out: %s (%s; VANDRILE_SEQ_WITH=%s puts it back)", known.getKey(),
                        known.getValue(), known.getKey());
        long started = System.nanoTime();
        LongSupplier account = count > 0 ? runs.account() : null;
        if (count > 0) {
            // The first sequence warms what the library keeps for the thread; it is not balanced
            // (and without an account not run, so that a seed replays alone).
            if (account != null) runs.run("warm-up seed 0", 0, account, true, List.of());
            for (long seed = first; seed < first + count; ++seed) {
                say("call sequence seed %d (%.1f s)", seed, (System.nanoTime() - started) / 1e9);
                runs.run("seed " + seed, seed, account, false, List.of());
            }
        }
        if (pairs > 0) runPairs(runs, firstPair, pairs, started);
        say("call sequences: %d seeds from seed %d and %d pairs from pair %d, %d calls each, in"
                        + " %.1f s%s",
                count, first, pairs, firstPair, runs.length, (System.nanoTime() - started) / 1e9,
                runs.leaks && !NativeAllocations.joinThisThread()
                        ? " (no leak account in this build)"
                        : "");
        System.err.print(SequenceCoverage.table());
        assertEquals(List.of(), runs.failed, runs.reports.toString());
    }

    /**
     * Pairs of seeds on two threads started together: pair p runs the sequences of seeds p * 2^20
     * and p * 2^20 + 1, one a thread, each with its own objects; they wait for each other before
     * each pair, so that they overlap (and, with VANDRILE_SEQ_PAIR_LEAKS=1, balance their leak
     * accounts together after it). They share what
     * docs/threads-and-ownership.md lets two threads share: the fixtures they read, the buffers of
     * equal contents, and a set both give their sets as parent, which neither changes (its P is
     * checked through their sets).
     */
    private static void runPairs(Runs runs, long firstPair, long pairs, long started)
            throws Exception {
        SequenceRoundTrips.Shared parent = SequenceRoundTrips.sharedParent();
        try {
            CyclicBarrier together = new CyclicBarrier(2);
            Thread[] threads = new Thread[2];
            Throwable[] died = new Throwable[2];
            long[] grown = new long[2];
            for (int t = 0; t < 2; ++t) {
                int side = t;
                Runnable sequences = () -> {
                    try {
                        // Kept only on request: process-wide tables (the buffers of equal
                        // contents) grow on whichever thread passes their size so far, so a
                        // pair's second run may still find one grown (pair 3, once in 3 runs).
                        LongSupplier account = runs.pairLeaks ? runs.account() : null;
                        together.await();
                        if (account != null)
                            runs.run("warm-up pair 0 thread " + side, side, null, true,
                                    List.of(parent));
                        for (long p = firstPair; p < firstPair + pairs; ++p) {
                            // A pair balances the two threads' accounts together, once both freed
                            // all they made: a buffer of equal contents one thread's set made may
                            // be held by the other's set until the other frees it. Over the
                            // margin, the pair runs once more on warm caches, which decides.
                            for (int round = 0; round < 2; ++round) {
                                together.await();
                                if (side == 0 && round == 0)
                                    say("call sequence pair %d (%.1f s)", p,
                                            (System.nanoTime() - started) / 1e9);
                                long start = account == null ? 0 : account.getAsLong();
                                String name = "pair " + p + " thread " + side;
                                runs.run(name, (p << 20) + side, null, false, List.of(parent));
                                together.await();
                                grown[side] = account == null ? 0 : account.getAsLong() - start;
                                together.await();
                                long both = grown[0] + grown[1];
                                // The margin is each thread's.
                                if (both <= 2 * runs.margin) break;
                                if (round == 1 && side == 0) {
                                    runs.failed.add("pair " + p);
                                    runs.reports.append(String.format(
                                            "pair %d (run twice): leak account: %d bytes the"
                                                    + " library allocated more live after both"
                                                    + " threads freed all they made (%d and %d;"
                                                    + " margin %d); its threads' seeds %d and %d"
                                                    + " replay alone as one-thread seeds%n",
                                            p, both, grown[0], grown[1], 2 * runs.margin, p << 20,
                                            (p << 20) + 1));
                                }
                            }
                        }
                    } catch (Throwable e) {
                        died[side] = e;
                        together.reset();
                    }
                };
                threads[t] = new Thread(null, sequences, "call sequence thread " + t, 16 << 20);
                threads[t].start();
            }
            for (Thread thread : threads) thread.join();
            for (Throwable e : died)
                if (e != null) throw new AssertionError("a sequence thread ended early", e);
        } finally {
            SequenceRoundTrips.freeShared(parent);
        }
    }
}
