package vandrile.legacy.grid;

import vandrile.legacy.nmt.AttributeSet;

/** An extra cell: made with {@link #jniCreate}, it owns its native cell and its connections. */
public class ExtraCell {
    public long d_peerObj;

    public ExtraCell() {}

    public native void jniCreate(AttributeSet template);

    public native void jniDestroy();

    public native void setId(int id);

    public native int getId();

    public native AttributeSet getAttributes();

    /** As {@link Cell#setAttributes}: the extra cell frees a set it took with itself. */
    public native void setAttributes(AttributeSet set);

    /** The extra cell owns the connection from now on. */
    public native void addConnection(ConnectionEx connection);

    /** A view of connection i; IndexOutOfBoundsException outside the list. */
    public native ConnectionEx getConnection(int i);

    public native int getConnectionCount();

    public native void removeAllConnections();
}
