package quenvale.util;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.core.NativeLibrary;

/** The desktop services that need no display. */
class Win32NativeTest {
    @BeforeAll
    static void load() {
        NativeLibrary.load();
    }

    @Test
    void foregroundPermissionIsGranted() {
        assertEquals(1, Win32Native.allowSetForegroundWindow(12345));
    }

    @Test
    void noComponentHasNoWindow() {
        assertEquals(0, Win32Native.getHwnd(null));
    }

    /** The test's own environment decides which answer is right. */
    @Test
    void theProxyFollowsTheEnvironment() {
        boolean set = Stream.of("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                        "all_proxy", "ALL_PROXY")
                .map(System::getenv)
                .anyMatch(value -> value != null && !value.isBlank());
        Win32Native.ProxyConfig config = Win32Native.jniGetProxyConfig();
        assertNotNull(config);
        if (set) {
            assertEquals(1, config.type);
            assertNotNull(config.proxy);
        } else {
            assertEquals(0, config.type);
            assertNull(config.proxy);
        }
    }
}
