import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import quenvale.io.nativexfer.NativeManager;
import vandrile.core.NativeLibrary;

/**
 * Loads the native core and drives its command bridge the way the application does: commands
 * are batched into a direct little-endian buffer and run by one dispatch call.
 */
public final class Example {
    public static void main(String[] args) {
        NativeLibrary.load();
        System.out.println("vandrile_jni loaded");

        ByteBuffer in = ByteBuffer.allocateDirect(64).order(ByteOrder.LITTLE_ENDIAN);
        ByteBuffer out = ByteBuffer.allocateDirect(64).order(ByteOrder.LITTLE_ENDIAN);

        // An empty batch runs and replies nothing.
        NativeManager.dispatch(in, out, 0, false, 0, 0);
        System.out.println("empty batch dispatched");

        // A command naming a class the library does not know fails with an exception that
        // carries the library's text, and the bridge stays usable.
        in.put(NativeManager.CREATE).putInt(12345).putInt(NativeManager.newObjectKey());
        try {
            NativeManager.dispatch(in, out, 1, false, 0, 0);
            System.out.println("unexpected: the unknown class was accepted");
        } catch (Exception e) {
            System.out.println("refused as expected: " + e.getMessage());
        }
        NativeManager.dispatch(in, out, 0, false, 0, 0);
        System.out.println("bridge still usable");
    }
}
