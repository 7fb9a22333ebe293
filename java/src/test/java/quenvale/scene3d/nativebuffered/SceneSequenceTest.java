package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.EventQueue;
import java.awt.image.BufferedImage;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.function.LongSupplier;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.KeyedObject;
import quenvale.io.nativexfer.ObjectRef;
import vandrile.core.LeakAccount;
import vandrile.core.NativeAllocations;
import vandrile.core.NativeLibrary;

/**
 * Seeded random call sequences of the scene objects through the command bridge (tag
 * "scenesequences", on the tests' X server): scenes, cameras, labels, panels, layouts,
 * components, displays, materials, pictures and surfaces made, linked, drawn off screen, unlinked
 * and deleted in any order, with arguments live, deleted, of another class and at the edges
 * ({@link SceneSequences} says what each call must answer). Each sequence runs on a thread that
 * made its window's context, so that it is the render thread of everything it draws.
 *
 * <p>Seeds 1 to {@link #CI_SEED_COUNT} run on one thread, then pairs 1 to {@link #CI_PAIR_COUNT}
 * on two threads started together, each with its own window, objects and command buffer,
 * sharing only what docs/threads-and-ownership.md lets two render threads share: a picture both
 * threads' raster objects show (and read back), which neither changes. The settings are those of
 * the other call-sequence family: {@code VANDRILE_SEQ_SEEDS}, {@code VANDRILE_SEQ_FIRST_SEED},
 * {@code VANDRILE_SEQ_PAIRS}, {@code VANDRILE_SEQ_FIRST_PAIR}, {@code VANDRILE_SEQ_LENGTH} and
 * {@code VANDRILE_SEQ_TRACE=1}, which prints each call before it runs; either count given alone
 * runs its mode alone. A thread's sequence of pair p replays alone as the one-thread seed
 * p * 2^20 + t.
 *
 * <p>In a sanitizer build each one-thread seed balances a leak account ({@link
 * NativeAllocations#threadOwnBytes}: the blocks the library's own code allocated, not the GL
 * driver's caches) once it deleted all it made: back where it was within {@link #LEAK_MARGIN}
 * ({@code VANDRILE_SEQ_LEAK_MARGIN}; {@code VANDRILE_SEQ_BALANCE_EVERY=<n>} balances after every n
 * operations too, {@code VANDRILE_SEQ_LEAKS=0} keeps no account). docs/testing.md has the
 * measurements behind it.
 */
@Tag("scenesequences")
class SceneSequenceTest {
    static final int CI_SEED_COUNT = 100;
    static final int CI_PAIR_COUNT = 20;
    static final int DEFAULT_LENGTH = 300;

    /**
     * The bytes a balance of the leak account may be over the last one on a seed's second run;
     * docs/testing.md says what stays below it.
     */
    static final long LEAK_MARGIN = 256;

    private static String text(String env, String property) {
        String text = System.getenv(env);
        if (text == null || text.isEmpty()) text = System.getProperty(property);
        return text == null ? "" : text.trim();
    }

    private static long setting(String env, String property, long fallback) {
        String text = text(env, property);
        return text.isEmpty() ? fallback : Long.parseLong(text);
    }

    private static void say(String format, Object... args) {
        System.err.printf(format + "%n", args);
        System.err.flush();
    }

    /** A window whose context the calling thread makes: that thread's surfaces draw through it. */
    private static DisplayWindow windowOfThisThread(String title, CommandBuffer out)
            throws Exception {
        DisplayWindow shown = DisplayWindow.show(title, 32, 32, out);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        out.run(reply);
        assertTrue(shown.makeContext(), "a GL context on the window of " + title);
        return shown;
    }

    /** Frees the window's resources on the calling thread (its render thread) and closes it. */
    private static void close(DisplayWindow shown, CommandBuffer out) throws Exception {
        shown.canvas.freeResources(shown.window.key());
        shown.window.delete(out);
        out.run(CommandBuffer.replyBuffer(64));
        EventQueue.invokeAndWait(shown.frame::dispose);
    }

    /** What the runs share: settings and findings. */
    private static final class Runs {
        final int length = (int) setting("VANDRILE_SEQ_LENGTH", "vandrile.seq.length",
                DEFAULT_LENGTH);
        final boolean trace = setting("VANDRILE_SEQ_TRACE", "vandrile.seq.trace", 0) != 0;
        final int balanceEvery =
                (int) setting("VANDRILE_SEQ_BALANCE_EVERY", "vandrile.seq.balanceEvery", 0);
        final long margin =
                setting("VANDRILE_SEQ_LEAK_MARGIN", "vandrile.seq.leakMargin", LEAK_MARGIN);
        final boolean leaks = setting("VANDRILE_SEQ_LEAKS", "vandrile.seq.leaks", 1) != 0;
        final List<String> failed = Collections.synchronizedList(new ArrayList<>());
        final StringBuffer reports = new StringBuffer();
        final Path files;

        Runs(Path files) {
            this.files = files;
        }

        /** The leak account of the calling thread, or null when this build keeps none. */
        LongSupplier account() {
            if (!leaks || !NativeAllocations.joinThisThread()) return null;
            return NativeAllocations::threadOwnBytes;
        }

        void run(String name, long seed, DisplayWindow shown, Path dir, List<KeyedObject> given,
                LongSupplier account) {
            String failure = LeakAccount.runSeed(name, length, showLeaks -> {
                SceneSequences run = new SceneSequences(seed, trace, shown.window, dir, given);
                run.account = account;
                run.leakMargin = margin;
                run.balanceEvery = balanceEvery;
                run.showLeaks = showLeaks;
                return run;
            });
            if (failure == null) return;
            failed.add(name);
            reports.append(failure).append('\n');
        }
    }

    @Test
    void seededSceneSequencesAnswerWhatTheModelSays() throws Exception {
        NativeLibrary.load();
        boolean seedsGiven = !text("VANDRILE_SEQ_SEEDS", "vandrile.seq.seeds").isEmpty();
        boolean pairsGiven = !text("VANDRILE_SEQ_PAIRS", "vandrile.seq.pairs").isEmpty();
        long count = setting("VANDRILE_SEQ_SEEDS", "vandrile.seq.seeds",
                pairsGiven ? 0 : CI_SEED_COUNT);
        long first = setting("VANDRILE_SEQ_FIRST_SEED", "vandrile.seq.firstSeed", 1);
        long pairs = setting("VANDRILE_SEQ_PAIRS", "vandrile.seq.pairs",
                seedsGiven ? 0 : CI_PAIR_COUNT);
        long firstPair = setting("VANDRILE_SEQ_FIRST_PAIR", "vandrile.seq.firstPair", 1);
        Path files = Files.createTempDirectory("scene-sequences");
        Runs runs = new Runs(files);
        long started = System.nanoTime();
        try {
            if (count > 0) {
                CommandBuffer out = new CommandBuffer(1 << 12);
                DisplayWindow shown = windowOfThisThread("scene sequences", out);
                try {
                    // The first sequence warms what the library and the window keep; it is not
                    // balanced (and without an account not run, so that a seed replays alone).
                    LongSupplier account = runs.account();
                    if (account != null)
                        runs.run("warm-up scene seed 0", 0, shown, files, List.of(), null);
                    for (long seed = first; seed < first + count; ++seed) {
                        say("scene sequence seed %d (%.1f s)", seed,
                                (System.nanoTime() - started) / 1e9);
                        runs.run("scene seed " + seed, seed, shown, files, List.of(), account);
                    }
                } finally {
                    close(shown, out);
                }
            }
            if (pairs > 0) runPairs(runs, firstPair, pairs, started);
        } finally {
            try (Stream<Path> walk = Files.walk(files)) {
                for (Path p : walk.sorted(Comparator.reverseOrder()).toList())
                    Files.deleteIfExists(p);
            }
        }
        say("scene sequences: %d seeds from seed %d and %d pairs from pair %d, %d calls each, in"
                        + " %.1f s%s",
                count, first, pairs, firstPair, runs.length, (System.nanoTime() - started) / 1e9,
                count > 0 && runs.leaks && !NativeAllocations.joinThisThread()
                        ? " (no leak account in this build)"
                        : "");
        System.err.print(SceneSequences.coverageTable());
        assertEquals(List.of(), runs.failed, runs.reports.toString());
    }

    /**
     * Pairs on two threads that wait for each other before each pair: each thread opens its own
     * window and makes its context (it is that group's render thread), and draws, links and
     * deletes only its own objects. Both threads' raster objects show one picture made before they
     * start; it is never changed, and each thread reads it back through its raster objects.
     */
    private static void runPairs(Runs runs, long firstPair, long pairs, long started)
            throws Exception {
        CommandBuffer setup = new CommandBuffer(1 << 12);
        Path png = runs.files.resolve("shared.png");
        BufferedImage image = new BufferedImage(4, 4, BufferedImage.TYPE_INT_RGB);
        image.setRGB(1, 1, 0xFF0000);
        ImageIO.write(image, "png", png.toFile());
        NativeImage picture = new NativeImage(setup);
        picture.setPath(setup, png.toString());
        setup.run(CommandBuffer.replyBuffer(64));
        try {
            CyclicBarrier together = new CyclicBarrier(2);
            Thread[] threads = new Thread[2];
            Throwable[] died = new Throwable[2];
            for (int t = 0; t < 2; ++t) {
                int side = t;
                Runnable sequences = () -> {
                    CommandBuffer out = new CommandBuffer(1 << 12);
                    DisplayWindow shown = null;
                    try {
                        shown = windowOfThisThread("scene sequences, thread " + side, out);
                        Path dir = Files.createDirectories(runs.files.resolve("thread-" + side));
                        for (long p = firstPair; p < firstPair + pairs; ++p) {
                            together.await();
                            if (side == 0)
                                say("scene sequence pair %d (%.1f s)", p,
                                        (System.nanoTime() - started) / 1e9);
                            runs.run("scene pair " + p + " thread " + side, (p << 20) + side,
                                    shown, dir, List.of(picture), null);
                            checkPicture(out, picture, side);
                        }
                    } catch (Throwable e) {
                        died[side] = e;
                        together.reset();
                    } finally {
                        try {
                            if (shown != null) close(shown, out);
                        } catch (Throwable e) {
                            if (died[side] == null) died[side] = e;
                        }
                    }
                };
                threads[t] = new Thread(null, sequences, "scene sequence thread " + t, 16 << 20);
                threads[t].start();
            }
            for (Thread thread : threads) thread.join();
            for (Throwable e : died)
                if (e != null) throw new AssertionError("a sequence thread ended early", e);
        } finally {
            picture.delete(setup);
            setup.run(CommandBuffer.replyBuffer(64));
        }
    }

    /** A raster object of the thread given the shared picture reads it back. */
    private static void checkPicture(CommandBuffer out, NativeImage picture, int side) {
        ByteBuffer reply = CommandBuffer.replyBuffer(256);
        RasterObj raster = new RasterObj(out);
        DispatchIndices.RasterObjMethods.setImage(out, raster, picture);
        DispatchIndices.RasterObjMethods.getImage(out, raster);
        out.run(reply);
        reply.rewind();
        ObjectRef read = DispatchIndices.RasterObjMethods.readGetImage(reply);
        raster.delete(out);
        out.run(reply.clear());
        assertEquals(picture.key(), read.objectKey(), "thread " + side + "'s raster object");
    }
}
