// 10^6 get and set calls of a double parameter through the TOUGH parameter natives, side by side
// with a Java HashMap<String, Double> doing the same work. A plain Java program (no harness); after
// a release build:
//
//   java -Djava.library.path=build/release/lib \
//        -cp build/release/java/vandrile_java.jar bench/ParamNativesBench.java
//
// Each round times N calls of setPOR then getPOR on one attribute set and N put then get of the map,
// summing what the gets return. The figures are the best of the measured rounds, after warm-up rounds.

import java.util.HashMap;
import vandrile.core.NativeLibrary;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.nmt.AttributeSet;

public class ParamNativesBench {
    static final int N = 1_000_000;
    static final int WARMUP = 3;
    static final int ROUNDS = 7;
    static double sink;

    static long natives(AttributeSet set) {
        long start = System.nanoTime();
        double sum = 0;
        for (int i = 0; i < N; ++i) {
            ToughConstants.setPOR(set, i);
            sum += ToughConstants.getPOR(set);
        }
        sink += sum;
        return System.nanoTime() - start;
    }

    static long map(HashMap<String, Double> values) {
        long start = System.nanoTime();
        double sum = 0;
        for (int i = 0; i < N; ++i) {
            values.put("TOUGH_POR", (double) i);
            sum += values.get("TOUGH_POR");
        }
        sink += sum;
        return System.nanoTime() - start;
    }

    public static void main(String[] args) {
        NativeLibrary.load();
        AttributeSet set = new AttributeSet();
        set.create();
        HashMap<String, Double> values = new HashMap<>();
        long bestNatives = Long.MAX_VALUE;
        long bestMap = Long.MAX_VALUE;
        for (int round = 0; round < WARMUP + ROUNDS; ++round) {
            long n = natives(set);
            long m = map(values);
            if (round >= WARMUP) {
                bestNatives = Math.min(bestNatives, n);
                bestMap = Math.min(bestMap, m);
            }
        }
        System.out.printf("natives  %8.1f ns per set+get%n", bestNatives / (double) N);
        System.out.printf("HashMap  %8.1f ns per put+get%n", bestMap / (double) N);
        System.out.printf("ratio    %8.1f%n", bestNatives / (double) bestMap);
        set.destroy();
        if (sink == 42) System.out.println();
    }
}
