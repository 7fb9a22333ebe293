// Batched Call commands through NativeManager.dispatch against single JNI calls of the same
// handler, side by side in one run. A plain Java program (no harness); after a release build:
//
//   java -Djava.library.path=build/release/lib \
//        -cp build/release/java/vandrile_java.jar:build/release/java/vandrile_java_tests.jar \
//        bench/BridgeDispatchBench.java
//
// Each round times, for N calls of Counter.add on one object:
//   batch      encoding N Call commands into a direct buffer and one dispatch call;
//   direct     N JNI calls that each run the same handler through a stream over the argument;
//   plain      N JNI calls that each do the handler's work inline;
//   dispatch1  N dispatch calls of one Call command each.
// The figures are the best of the measured rounds, after warm-up rounds.

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

public class BridgeDispatchBench {
    static final int N = 100_000;
    static final int WARMUP = 10;
    static final int ROUNDS = 30;

    static int classKey;
    static int objectKey;
    static final ByteBuffer in = direct(N * 17);
    static final ByteBuffer out = direct(N * 4);
    static final ByteBuffer one = direct(17);
    static final ByteBuffer oneOut = direct(4);
    static long sink;

    static ByteBuffer direct(int capacity) {
        return ByteBuffer.allocateDirect(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }

    static void putCall(ByteBuffer buffer) {
        buffer.put(NativeManager.CALL).putInt(classKey).putInt(objectKey).putInt(Counter.ADD)
                .putInt(1);
    }

    static long batch() {
        long start = System.nanoTime();
        in.clear();
        for (int i = 0; i < N; i++) putCall(in);
        NativeManager.dispatch(in, out, N, false, 0, 0);
        sink += out.getInt((N - 1) * 4);
        return System.nanoTime() - start;
    }

    static long direct() {
        long start = System.nanoTime();
        int total = 0;
        for (int i = 0; i < N; i++) total = Counter.addDirect(objectKey, 1);
        sink += total;
        return System.nanoTime() - start;
    }

    static long plain() {
        long start = System.nanoTime();
        int total = 0;
        for (int i = 0; i < N; i++) total = Counter.addPlain(objectKey, 1);
        sink += total;
        return System.nanoTime() - start;
    }

    static long dispatchOne() {
        long start = System.nanoTime();
        for (int i = 0; i < N; i++) {
            one.clear();
            putCall(one);
            NativeManager.dispatch(one, oneOut, 1, false, 0, 0);
        }
        sink += oneOut.getInt(0);
        return System.nanoTime() - start;
    }

    public static void main(String[] args) {
        TestClassesLibrary.load();
        classKey = NativeManager.sRegisterClass(Counter.class);
        objectKey = NativeManager.newObjectKey();
        ByteBuffer create = direct(9);
        create.put(NativeManager.CREATE).putInt(classKey).putInt(objectKey);
        NativeManager.dispatch(create, direct(0), 1, false, 0, 0);

        // Arguments name the variants to time (for profiling one of them); all by default.
        java.util.Set<String> only = new java.util.HashSet<>(java.util.Arrays.asList(args));
        java.util.function.Predicate<String> on = name -> only.isEmpty() || only.contains(name);
        long[] best = {Long.MAX_VALUE, Long.MAX_VALUE, Long.MAX_VALUE, Long.MAX_VALUE};
        for (int round = 0; round < WARMUP + ROUNDS; round++) {
            long[] times = {on.test("batch") ? batch() : 1, on.test("direct") ? direct() : 1,
                on.test("plain") ? plain() : 1, on.test("dispatch1") ? dispatchOne() : 1};
            if (round < WARMUP) continue;
            for (int k = 0; k < best.length; k++) best[k] = Math.min(best[k], times[k]);
        }
        String[] names = {"batch", "direct", "plain", "dispatch1"};
        System.out.printf("%d calls of Counter.add, best of %d rounds%n", N, ROUNDS);
        for (int k = 0; k < best.length; k++) {
            System.out.printf("  %-10s %12.0f calls/s  %8.1f ns/call%n", names[k],
                    N * 1e9 / best[k], (double) best[k] / N);
        }
        System.out.printf("batch is %.1fx faster per call than direct, %.1fx than plain, "
                + "%.1fx than dispatch1%n", (double) best[1] / best[0], (double) best[2] / best[0],
                (double) best[3] / best[0]);
        if (sink == 42) System.out.println();
    }
}
