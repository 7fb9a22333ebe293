package vandrile.legacy.value;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;

class PolyFuncNativesTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void sizeAndCoefficients() {
        PolyFunc poly = new PolyFunc();
        poly.create();
        try {
            assertEquals(0, poly.getSize());
            poly.setSize(3);
            poly.setCoeff(0, 1.5);
            poly.setCoeff(2, -2.0);
            poly.setSize(5);
            assertEquals(5, poly.getSize());
            assertEquals(1.5, poly.getCoeff(0));
            assertEquals(-2.0, poly.getCoeff(2));
            assertEquals(0.0, poly.getCoeff(4));
        } finally {
            poly.delete();
        }
        assertEquals(0L, poly.d_peerObj);
        poly.delete();
    }

    @Test
    void badIndicesAndSizesRaiseAndChangeNothing() {
        PolyFunc poly = new PolyFunc();
        poly.create();
        try {
            poly.setSize(2);
            poly.setCoeff(1, 4.0);
            assertThrows(IndexOutOfBoundsException.class, () -> poly.getCoeff(2));
            assertThrows(IndexOutOfBoundsException.class, () -> poly.getCoeff(-1));
            assertThrows(IndexOutOfBoundsException.class, () -> poly.setCoeff(2, 1.0));
            // Sizes no memory holds (2^31 - 1 coefficients are 16 GiB) are refused before any
            // allocation; the largest allowed is 2^27.
            for (int size : new int[] {-1, Integer.MIN_VALUE, Integer.MAX_VALUE, (1 << 27) + 1})
                assertThrows(IllegalArgumentException.class, () -> poly.setSize(size), "" + size);
            assertEquals(2, poly.getSize());
            assertEquals(4.0, poly.getCoeff(1));
        } finally {
            poly.delete();
        }
    }
}
