package quenvale.io.nativexfer;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/** Writes commands into a direct little-endian buffer and runs them with one dispatch call. */
final class Batch {
    final ByteBuffer in;
    int count;

    Batch() {
        this(1 << 16);
    }

    Batch(int capacity) {
        in = ByteBuffer.allocateDirect(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }

    static ByteBuffer replyBuffer(int capacity) {
        return ByteBuffer.allocateDirect(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }

    static int key(Class<?> javaClass) {
        return NativeManager.sRegisterClass(javaClass);
    }

    Batch create(Class<?> javaClass, int objectKey) {
        in.put(NativeManager.CREATE).putInt(key(javaClass)).putInt(objectKey);
        count++;
        return this;
    }

    Batch delete(int objectKey) {
        in.put(NativeManager.DELETE).putInt(objectKey);
        count++;
        return this;
    }

    /** Arguments of the init handler follow. */
    Batch init(int objectKey) {
        in.put(NativeManager.INIT).putInt(objectKey);
        count++;
        return this;
    }

    /** Arguments of the method follow. */
    Batch call(Class<?> declaring, int objectKey, int method) {
        in.put(NativeManager.CALL).putInt(key(declaring)).putInt(objectKey).putInt(method);
        count++;
        return this;
    }

    /** Arguments of the static method follow. */
    Batch callStatic(Class<?> javaClass, int method) {
        in.put(NativeManager.CALL_STATIC).putInt(key(javaClass)).putInt(method);
        count++;
        return this;
    }

    Batch connectPeers(int classKey, int objectKey, long address) {
        in.put(NativeManager.CONNECT_PEERS).putInt(classKey).putInt(objectKey).putLong(address);
        count++;
        return this;
    }

    /** A byte that counts as one command of its own (an unknown type byte). */
    Batch command(byte type) {
        in.put(type);
        count++;
        return this;
    }

    Batch arg(int value) {
        in.putInt(value);
        return this;
    }

    Batch arg(double value) {
        in.putDouble(value);
        return this;
    }

    Batch arg(String text) {
        in.putInt(text.length());
        for (int i = 0; i < text.length(); i++) in.putChar(text.charAt(i));
        return this;
    }

    /** The bytes written so far. */
    byte[] bytes() {
        byte[] bytes = new byte[in.position()];
        in.duplicate().flip().get(bytes);
        return bytes;
    }

    void run(ByteBuffer out) {
        NativeManager.dispatch(in, out, count, false, 0, 0);
    }

    /** A direct buffer holding exactly the given bytes. */
    static ByteBuffer direct(byte[] bytes, int from, int to) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(to - from).order(ByteOrder.LITTLE_ENDIAN);
        buffer.put(bytes, from, to - from);
        return buffer;
    }

    /** A reply string: an int32 count of UTF-16 units, then the units. */
    static String string(ByteBuffer out, int at) {
        int length = out.getInt(at);
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < length; i++) text.append(out.getChar(at + 4 + 2 * i));
        return text.toString();
    }
}
