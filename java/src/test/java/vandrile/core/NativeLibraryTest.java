package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;

import org.junit.jupiter.api.Test;

class NativeLibraryTest {
    @Test
    void libraryLoadsIntoTheVm() {
        assertDoesNotThrow(NativeLibrary::load);
        assertDoesNotThrow(NativeLibrary::load);
    }
}
