package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * An off-screen surface that renders into pixel memory: its own, or a direct ByteBuffer given
 * with {@link #setBuffer}, 3 bytes a pixel (RGB), rows bottom first.
 */
public class RenderBuffer extends VirtualRenderSurface implements DispatchIndices.RenderBufferMethods {
    /** The memory given to the native buffer, kept alive while it renders into it. */
    private ByteBuffer memory;

    public RenderBuffer(CommandBuffer out) {
        super(out, RenderBuffer.class);
    }

    protected RenderBuffer(CommandBuffer out, Class<? extends RenderBuffer> javaClass) {
        super(out, javaClass);
    }

    /**
     * The pixels of the buffer as a direct buffer of the rows its memory holds, never more bytes
     * than that memory has; null while it has none. Over memory given with {@link #usePixels} it
     * is a view of that memory, which it keeps alive; the buffer's own memory (made by a render
     * without memory given) comes as a copy, since the buffer frees it.
     */
    public ByteBuffer pixels() {
        return getBuffer(key());
    }

    /**
     * Makes the direct buffer the memory rendering writes into, rows rowStride bytes apart. Memory
     * refused leaves the memory given before in place.
     *
     * @throws IllegalArgumentException, with the reason, for a buffer that is not direct, a stride
     *     that is not a whole number of pixels or is shorter than a row of the buffer's size, or
     *     memory too small for the rows of that size
     */
    public void usePixels(ByteBuffer pixels, int rowStride) {
        setBuffer(key(), pixels, rowStride);
        memory = pixels;
    }

    static native ByteBuffer getBuffer(int bufferKey);

    static native void setBuffer(int bufferKey, ByteBuffer memory, int rowStride);
}
