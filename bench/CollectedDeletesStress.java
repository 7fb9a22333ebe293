// Four threads make generic actors through command buffers of 4 KiB and drop them without a
// delete, so that every native actor goes through the collected deletes; one thread's batch fails
// every FAIL_EVERY-th time (a call on an object key that names no object, after its creates). It
// prints the process's resident size every 10 s, and once more 10 s after the makers stop and
// every delete has run: a failing batch must leave no delete unsent, so the resident size stays
// where a run without failures keeps it. A plain Java program (not a test); after a release
// build:
//
//   java -Xms128m -Xmx128m -Xmn8m -XX:SurvivorRatio=1 -XX:+AlwaysPreTouch \
//        -Djava.library.path=build/release/lib -cp build/release/java/vandrile_java.jar \
//        bench/CollectedDeletesStress.java [seconds=60] [failEvery=20, 0 for none]
//
// The fixed, pre-touched heap keeps the Java heap's share of the resident size constant, and the
// small young generation has the collector find dropped actors often. Its survivor space is half
// of it (-XX:SurvivorRatio=1): every owner made since the last young collection still has its
// Cleaner entry, and with G1's default ratio (one region of 1 MiB here) the entries overflow it
// whenever the makers' loop allocates little else (in every run pinned to two cores); the
// overflow puts owners in the old generation, where they wait for G1's next cycle with their
// native actors, and the resident size climbs by some 550 MiB until it comes (bench/README.md). Each thread pauses 1 ms after each batch.

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicLong;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;
import quenvale.scene3d.nativebuffered.DispatchIndices;
import quenvale.scene3d.nativebuffered.GenericActor;

public class CollectedDeletesStress {
    static final int THREADS = 4;
    static final int ACTORS_PER_BATCH = 6;
    static final int POINTS_PER_ACTOR = 10;
    static final float[] COLOUR = {1, 0, 0, 1};

    static final AtomicLong actors = new AtomicLong();
    static final AtomicLong batches = new AtomicLong();
    static final AtomicLong failures = new AtomicLong();
    static volatile boolean stop;

    /** The resident size of this process in MiB. */
    static double residentMiB() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", "")) / 1024.0;
            }
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    /** Makes and drops actors until told to stop; fails every failEvery-th batch (0: never). */
    static void work(int failEvery) {
        CommandBuffer out = new CommandBuffer(4096);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        int unknown = NativeManager.newObjectKey();
        for (long batch = 1; !stop; batch++) {
            for (int a = 0; a < ACTORS_PER_BATCH; a++) {
                GenericActor actor = new GenericActor(out);
                actor.beginUpdate(out);
                for (int p = 0; p < POINTS_PER_ACTOR; p++) {
                    actor.addPoint(out, COLOUR, new double[] {a, p, batch});
                }
                actor.endUpdate(out);
            }
            boolean failing = failEvery > 0 && batch % failEvery == 0;
            if (failing) DispatchIndices.GenericActorMethods.beginUpdate(out, () -> unknown);
            try {
                out.run(reply);
            } catch (Exception e) {
                if (!failing) throw new IllegalStateException("an unexpected failure", e);
                failures.incrementAndGet();
            }
            actors.addAndGet(ACTORS_PER_BATCH);
            batches.incrementAndGet();
            try {
                Thread.sleep(1);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    public static void main(String[] args) throws Exception {
        int seconds = args.length > 0 ? Integer.parseInt(args[0]) : 60;
        int failEvery = args.length > 1 ? Integer.parseInt(args[1]) : 20;
        System.out.printf("%d threads for %d s, %s%n", THREADS, seconds, failEvery > 0
                ? "one thread's batch failing every " + failEvery + "th time" : "no failures");
        System.out.printf("start: %.0f MiB%n", residentMiB());
        Thread[] threads = new Thread[THREADS];
        for (int t = 0; t < THREADS; t++) {
            int fail = t == 0 ? failEvery : 0;
            threads[t] = new Thread(() -> work(fail), "maker-" + t);
            threads[t].start();
        }
        double peak = 0;
        for (int s = 10; s <= seconds; s += 10) {
            Thread.sleep(10_000);
            double resident = residentMiB();
            peak = Math.max(peak, resident);
            System.out.printf("%3d s: %.0f MiB, %d actors, %d batches, %d failed%n", s, resident,
                    actors.get(), batches.get(), failures.get());
        }
        stop = true;
        for (Thread thread : threads) thread.join();
        System.out.printf("peak %.0f MiB%n", peak);
        // What stays once every dropped actor is found and deleted: a full collection finds the
        // owners still waiting in the old generation, and runs of an empty buffer send their
        // deletes.
        CommandBuffer out = new CommandBuffer(64);
        for (int i = 0; i < 100; i++) {
            if (i % 10 == 0) System.gc();
            Thread.sleep(100);
            out.run(null);
        }
        System.out.printf("10 s after the makers stopped, every delete sent: %.0f MiB%n",
                residentMiB());
    }
}
