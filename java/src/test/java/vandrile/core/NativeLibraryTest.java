package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

class NativeLibraryTest {
    @Test
    void libraryLoadsIntoTheVm() {
        assertDoesNotThrow(NativeLibrary::load);
        assertDoesNotThrow(NativeLibrary::load);
    }

    @Test
    void logLevelTakesTheSeverityNamesOnly() {
        NativeLibrary.load();
        String[] known = {"trace", "DEBUG", "Info", "error", "fatal", "warning"};
        for (String name : known) {
            assertEquals(true, NativeLibrary.setLogLevel(name), name);
        }
        String[] unknown = {"warn", "", "loud", null};
        for (String name : unknown) {
            assertEquals(false, NativeLibrary.setLogLevel(name), String.valueOf(name));
        }
    }
}
