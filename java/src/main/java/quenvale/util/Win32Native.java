package quenvale.util;

import java.awt.Component;

/** Desktop services of the system: foreground permission, window handles, the user's proxy. */
public final class Win32Native {
    private Win32Native() {}

    /** The user's manual proxy: type 1 and the proxy list when there is one, else type 0. */
    public static class ProxyConfig {
        public int type;
        public String proxy;

        public ProxyConfig() {
            type = 0;
            proxy = null;
        }
    }

    /** Lets the process take the foreground; nonzero on success. */
    public static native int allowSetForegroundWindow(int processId);

    /** The component's native window (its X window), 0 when it has none. */
    public static native long getHwnd(Component component);

    /** The current user's proxy setting. */
    public static native ProxyConfig jniGetProxyConfig();
}
