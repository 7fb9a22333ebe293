package quenvale.geometry;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;

/** The capsule pick through the native: its answer, its two parameters and its array check. */
class Inter3DTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    /** A capsule of length 4 and radius 1 along z through the origin. */
    private static boolean pick(double[] origin, double[] direction, double[] out) {
        return Inter3D.rayCapsuleIsect(origin[0], origin[1], origin[2], direction[0],
                direction[1], direction[2], 0, 0, 0, 0, 0, 1, 4, 1, out, 1e-9);
    }

    @Test
    void alongTheAxisEntersAndLeavesThroughTheCaps() {
        double[] out = new double[2];
        assertTrue(pick(new double[] {0, 0, -8}, new double[] {0, 0, 1}, out));
        // 1.5 L - R and 2.5 L + R from two lengths before the centre.
        assertArrayEquals(new double[] {5, 11}, out, 1e-9);
    }

    @Test
    void aCapsuleBehindTheRayOrAZeroDirectionIsNoHit() {
        double[] out = new double[2];
        assertFalse(pick(new double[] {5, 0, 0}, new double[] {1, 0, 0}, out));
        assertFalse(pick(new double[] {-5, 0, 0}, new double[] {0, 0, 0}, out));
    }

    @Test
    void anArrayOfFewerThanTwoElementsIsRefused() {
        assertThrows(IllegalArgumentException.class,
                () -> pick(new double[] {-5, 0, 0}, new double[] {1, 0, 0}, new double[1]));
    }
}
