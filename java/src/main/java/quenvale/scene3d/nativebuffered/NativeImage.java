package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * A picture the scene draws. Its encoded bytes come from a direct ByteBuffer ({@link
 * #associateBuffer}) or a file ({@link #associateFilename}), optionally enciphered; the library
 * decodes them when the picture is next used. With a path ({@link #setPath}) the image is found
 * again through {@link NativeImageMgr}.
 */
public class NativeImage extends NativeBox implements DispatchIndices.NativeImageMethods {
    public NativeImage(CommandBuffer out) {
        super(out, NativeImage.class);
    }

    protected NativeImage(CommandBuffer out, Class<? extends NativeImage> javaClass) {
        super(out, javaClass);
    }

    /** The image's path, under which the image cache finds it; an empty path takes it out. */
    public void setPath(CommandBuffer out, String path) {
        DispatchIndices.NativeImageMethods.setPath(out, this, path);
    }

    /**
     * The image decodes from the whole capacity of the buffer (position and limit do not matter);
     * null gives it no bytes. Without noCopy the bytes are copied at once; with it the library
     * reads the buffer in place and keeps it alive while the image may decode from it, so its
     * contents must not change meanwhile.
     *
     * @throws IllegalArgumentException for a buffer that is not direct
     * @throws IllegalStateException when the key names no image
     */
    public static native void associateBuffer(int imageKey, ByteBuffer bytes, boolean decrypt,
            boolean noCopy);

    /**
     * The image decodes from the file, opened when the image reads it.
     *
     * @throws NullPointerException for a null path
     * @throws IllegalArgumentException for an empty path or one holding NUL or an unpaired
     *     surrogate
     * @throws IllegalStateException when the key names no image
     */
    public static native void associateFilename(int imageKey, String path, boolean decrypt);
}
