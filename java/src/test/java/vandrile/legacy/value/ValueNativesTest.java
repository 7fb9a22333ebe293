package vandrile.legacy.value;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;

class ValueNativesTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void constantWithOffsetAndUndefinedConstant() {
        ValueConst value = new ValueConst();
        value.create();
        try {
            assertEquals(0.0, value.getValue(), "an undefined value gives 0.0");
            assertEquals(0.0, value.getValue(1, 2, 3));
            value.setValue(2.5);
            value.setOffset(1);
            assertEquals(1.0, value.getOffset());
            assertEquals(1.0, value.getMultiplier());
            assertEquals(3.5, value.getValue());
            assertEquals(3.5, value.getValue(7, 8, 9));
            ValueConst clone = value.cloneValue();
            try {
                assertNotEquals(value.d_peerObj, clone.d_peerObj);
                assertEquals(0.0, clone.getOffset());
                assertEquals(2.5, clone.getValue(), "the clone has no offset");
            } finally {
                clone.delete();
            }
        } finally {
            value.delete();
        }
        assertEquals(0L, value.d_peerObj);
    }

    @Test
    void linearValuesForwardMissingCoordinates() {
        ValueLinear2D plane = new ValueLinear2D();
        plane.create();
        ValueLinear3D space = new ValueLinear3D();
        space.create();
        try {
            plane.setValue(1, 2, 3);
            assertEquals(6.0, plane.getValue(1, 1, 100));
            assertEquals(3.0, plane.getValue(1));
            assertEquals(3.0, plane.getSlopeY());
            space.setValue(0, 1, 1, 1);
            assertEquals(2.0, space.getValue(2));
            assertEquals(6.0, space.getValue(1, 2, 3));
            assertEquals(1.0, space.getSlopeZ());
            ValueLinear3D copy = space.cloneValue();
            assertEquals(6.0, copy.getValue(1, 2, 3));
            copy.delete();
        } finally {
            plane.delete();
            space.delete();
        }
    }

    @Test
    void tablesInterpolateAndCheckIndices() {
        ValueTable1D table = new ValueTable1D();
        table.create();
        try {
            table.setData(2, new double[] {0, 10, 99}, new double[] {10, 20, 99});
            assertEquals(2, table.getNumPoints());
            table.setOffset(100);
            assertEquals(10.0, table.getValue(-5));
            assertEquals(15.0, table.getValue(5));
            assertEquals(20.0, table.getValue(10));
            assertEquals(20.0, table.getValue(50, 1, 1));
            table.addPoint(5, 0);
            table.addPoint(-1, 1);
            table.addPoint(5, 7);
            assertEquals(4, table.getNumPoints());
            assertEquals(-1.0, table.getX(0));
            assertEquals(7.0, table.getY(2));
            assertThrows(IndexOutOfBoundsException.class, () -> table.getX(4));
            assertThrows(IndexOutOfBoundsException.class, () -> table.getY(-1));
            assertThrows(
                    IndexOutOfBoundsException.class,
                    () -> table.setData(3, new double[] {1, 2, 3}, new double[] {1}));
            assertThrows(NullPointerException.class, () -> table.setData(0, null, null));
            // x values that are not finite and strictly ascending are refused,
            // the table kept as it was.
            assertThrows(
                    Exception.class,
                    () -> table.setData(2, new double[] {1, 1}, new double[] {1, 2}));
            assertThrows(
                    Exception.class,
                    () -> table.setData(2, new double[] {0, Double.NaN}, new double[] {1, 2}));
            assertThrows(Exception.class, () -> table.addPoint(Double.POSITIVE_INFINITY, 1));
            assertEquals(4, table.getNumPoints());
            assertEquals(20.0, table.getValue(50));
        } finally {
            table.delete();
        }
    }
}
