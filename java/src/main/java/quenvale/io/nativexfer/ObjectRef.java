package quenvale.io.nativexfer;

import java.nio.ByteBuffer;

/**
 * The reply record of a native object: its class key (-1 alone for none), then its object key (0
 * for an object Java does not know yet, which Java connects with a ConnectPeers command) and its
 * native address.
 */
public record ObjectRef(int classKey, int objectKey, long address) {
    /** The record for none. */
    public static final ObjectRef NONE = new ObjectRef(-1, 0, 0);

    public boolean isNone() {
        return classKey == -1;
    }

    /** Reads one record at the reply buffer's position and moves past it. */
    public static ObjectRef read(ByteBuffer reply) {
        int classKey = reply.getInt();
        if (classKey == -1) return NONE;
        return new ObjectRef(classKey, reply.getInt(), reply.getLong());
    }

    /** Reads a count, then that many records. */
    public static ObjectRef[] readArray(ByteBuffer reply) {
        ObjectRef[] refs = new ObjectRef[reply.getInt()];
        for (int i = 0; i < refs.length; i++) refs[i] = read(reply);
        return refs;
    }
}
