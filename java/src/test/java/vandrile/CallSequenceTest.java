package vandrile;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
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
 * another that a seed meets first; the names are SequenceOps's). Each seed's number goes to
 * standard error before it runs; {@code scripts/call-sequences.sh} runs any number of them.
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

    @Test
    void seededCallSequencesAnswerWhatTheModelSays() {
        long count = setting("VANDRILE_SEQ_SEEDS", "vandrile.seq.seeds", CI_SEED_COUNT);
        long first = setting("VANDRILE_SEQ_FIRST_SEED", "vandrile.seq.firstSeed", 1);
        int length = (int) setting("VANDRILE_SEQ_LENGTH", "vandrile.seq.length", DEFAULT_LENGTH);
        boolean trace = setting("VANDRILE_SEQ_TRACE", "vandrile.seq.trace", 0) != 0;
        String data = System.getProperty("vandrile.testData");
        Set<String> without = new HashSet<>();
        String left = System.getenv("VANDRILE_SEQ_WITHOUT");
        if (left == null) left = System.getProperty("vandrile.seq.without", "");
        for (String name : left.split(","))
            if (!name.isBlank()) without.add(name.trim());
        List<Long> failed = new ArrayList<>();
        StringBuilder reports = new StringBuilder();
        long started = System.nanoTime();
        for (long seed = first; seed < first + count; ++seed) {
            System.err.printf("call sequence seed %d (%.1f s)%n", seed,
                    (System.nanoTime() - started) / 1e9);
            System.err.flush();
            CallSequences run = new CallSequences(seed, data, trace, without);
            try {
                run.run(length);
            } catch (AssertionError | RuntimeException e) {
                failed.add(seed);
                reports.append(run.report(e)).append('\n');
            }
        }
        System.err.printf("call sequences: %d seeds of %d calls from seed %d in %.1f s%n", count,
                length, first, (System.nanoTime() - started) / 1e9);
        System.err.print(SequenceCoverage.table());
        assertEquals(List.of(), failed, reports.toString());
    }
}
