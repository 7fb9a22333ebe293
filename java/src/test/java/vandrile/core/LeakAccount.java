package vandrile.core;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.function.Function;
import java.util.function.LongSupplier;

/**
 * The balances of one call sequence's leak account: after the sequence freed everything it made,
 * the account ({@link NativeAllocations}) is back where the last balance left it, within a margin,
 * or the balance fails naming the operations since, with their counts.
 */
public final class LeakAccount {
    /** A balance that found the library's blocks more live than the margin allows. */
    public static final class Leak extends AssertionError {
        Leak(String message) {
            super(message);
        }
    }

    /** A seed's call sequence, made afresh for each run. */
    public interface Sequence {
        /** Runs length operations, frees what it made and balances (when it keeps an account). */
        void run(int length);

        /** The failure, with the calls that led to it. */
        String report(Throwable failure);
    }

    /**
     * Runs a seed's sequence, made by make (given whether a failed balance shows where the blocks
     * were allocated): answers null when it passed, else its report. A balance over the margin may
     * be the library's caches warming (tables grown past their size so far, services made at
     * first use): the seed then runs once more, the same calls on warm caches, and the second
     * run's balances decide. A leak leaks again.
     */
    public static String runSeed(String name, int length, Function<Boolean, Sequence> make) {
        for (int round = 0; round < 2; ++round) {
            Sequence run = make.apply(round == 1);
            try {
                run.run(length);
                return null;
            } catch (Leak e) {
                if (round == 0) continue;
                return name + " (run twice): " + run.report(e);
            } catch (AssertionError | RuntimeException e) {
                return name + ": " + run.report(e);
            }
        }
        return null;
    }

    /** How many of the blocks allocated after a serial are live; where up to most were goes out. */
    @FunctionalInterface
    public interface BlocksSince {
        long count(long serial, int most);
    }

    /**
     * How many of the blocks a failed balance finds live it shows where they were allocated
     * (VANDRILE_SEQ_LEAKS_SHOWN, default 6).
     */
    static final int LEAKS_SHOWN = Integer.parseInt(
            System.getenv().getOrDefault("VANDRILE_SEQ_LEAKS_SHOWN", "6").trim());

    private final String name;
    private final LongSupplier bytes;
    private final BlocksSince blocks;
    private final long margin;
    private long balanced;
    private long balancedSerial;
    /** The operations since the last balance, in order. */
    private final List<String> since = new ArrayList<>();

    /**
     * The account of the sequence named name (as its failure names it), read by bytes, its live
     * blocks counted and shown by blocks; it starts balanced now.
     */
    public LeakAccount(String name, LongSupplier bytes, BlocksSince blocks, long margin) {
        this.name = name;
        this.bytes = bytes;
        this.blocks = blocks;
        this.margin = margin;
        balanced = bytes.getAsLong();
        balancedSerial = NativeAllocations.serialNow();
    }

    /** An operation of the sequence is about to run. */
    public void ran(String operation) {
        since.add(operation);
    }

    /**
     * Balances the account once the sequence freed all it made: answers the bytes it moved since
     * the last balance, or throws {@link Leak} when they pass the margin, after writing where the
     * blocks were allocated to standard error when showLeaks says so.
     */
    public long balance(boolean showLeaks) {
        long now = bytes.getAsLong();
        long grown = now - balanced;
        if (grown > margin) {
            if (showLeaks)
                System.err.printf("%s: where the first %d of the blocks the library left live were"
                                + " allocated:%n",
                        name, LEAKS_SHOWN);
            long live = blocks.count(balancedSerial, showLeaks ? LEAKS_SHOWN : 0);
            Map<String, Integer> counts = new TreeMap<>();
            for (String operation : since) counts.merge(operation, 1, Integer::sum);
            throw new Leak("leak account: " + grown + " bytes the library allocated more live ("
                    + live + " blocks allocated since) after " + since.size()
                    + " operations freed all they made (margin " + margin
                    + "; where the blocks were allocated is on standard error); the operations"
                    + " since the last balance: " + counts);
        }
        balanced = now;
        balancedSerial = NativeAllocations.serialNow();
        since.clear();
        return grown;
    }
}
