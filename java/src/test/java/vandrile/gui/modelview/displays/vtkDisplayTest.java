package vandrile.gui.modelview.displays;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * The checks of the VTK display's natives that need no VTK on the Java side: an object that is not
 * one of VTK's Java wrapping is refused before anything reads it, and a key that names no display
 * is a Java exception. (The buffer that would create the display is never run.)
 */
class vtkDisplayTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void anObjectOutsideVtksJavaClassesIsRefused() {
        vtkDisplay display = new vtkDisplay(new CommandBuffer(1 << 8));
        assertThrows(IllegalArgumentException.class, () -> display.setInput(new Object()));
        assertThrows(IllegalArgumentException.class, () -> display.setProps("not a property"));
    }

    @Test
    void aKeyWithoutADisplayIsAJavaException() {
        vtkDisplay display = new vtkDisplay(new CommandBuffer(1 << 8));
        assertThrows(IllegalStateException.class, () -> display.setInput(null));
    }
}
