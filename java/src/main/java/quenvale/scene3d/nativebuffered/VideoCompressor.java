package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;

/**
 * One video compressor: its name, its settings and its dialogs. A compressor comes from {@link
 * VideoCompressors#readList}; one created with {@link #VideoCompressor(CommandBuffer)} holds none
 * and answers an empty name, zeros, nothing supported, every value refused and no dialogs.
 *
 * <p>Replies: {@link #getProperty} replies the property's value (a string for {@link
 * #PROPERTY_NAME}, a boolean for {@link #PROPERTY_UNCOMPRESSED}, a double for {@link
 * #PROPERTY_QUALITY}, an int for the rates); each setter replies whether the compressor took the
 * value ({@link #readTaken}). {@link #isPropertySupported} and {@link #getPropertyDefault} serve
 * the settable properties only: for the name and the uncompressed flag they reply nothing.
 */
public class VideoCompressor extends NativeBox implements DispatchIndices.VideoCompressorMethods {
    public static final int PROPERTY_NAME = 178226170;
    public static final int PROPERTY_UNCOMPRESSED = 145807;
    public static final int PROPERTY_QUALITY = 10023487;
    public static final int PROPERTY_BIT_RATE = 179013555;
    public static final int PROPERTY_KEY_FRAME_RATE = 607492223;

    /** A compressor object that holds no compressor. */
    public VideoCompressor(CommandBuffer out) {
        super(out, VideoCompressor.class);
    }

    /** A listed compressor, connected to a new key by the command written into {@code out}. */
    VideoCompressor(CommandBuffer out, ObjectRef listed) {
        super(out, listed);
    }

    public void getProperty(CommandBuffer out, int property) {
        out.call(VideoCompressor.class, key(), GET_PROPERTY).putInt(property);
    }

    public static String readName(ByteBuffer reply) {
        return CommandBuffer.readString(reply);
    }

    public static boolean readUncompressed(ByteBuffer reply) {
        return reply.get() != 0;
    }

    public static double readQuality(ByteBuffer reply) {
        return reply.getDouble();
    }

    /** The bit rate or the key-frame rate. */
    public static int readRate(ByteBuffer reply) {
        return reply.getInt();
    }

    public void setQuality(CommandBuffer out, double quality) {
        out.call(VideoCompressor.class, key(), SET_PROPERTY).putInt(PROPERTY_QUALITY);
        out.putDouble(quality);
    }

    public void setBitRate(CommandBuffer out, int bitRate) {
        out.call(VideoCompressor.class, key(), SET_PROPERTY).putInt(PROPERTY_BIT_RATE);
        out.putInt(bitRate);
    }

    public void setKeyFrameRate(CommandBuffer out, int keyFrameRate) {
        out.call(VideoCompressor.class, key(), SET_PROPERTY).putInt(PROPERTY_KEY_FRAME_RATE);
        out.putInt(keyFrameRate);
    }

    /** Whether the compressor took the value a setter sent. */
    public static boolean readTaken(ByteBuffer reply) {
        return reply.get() != 0;
    }

    /** For quality, bit rate and key-frame rate: replies a boolean. */
    public void isPropertySupported(CommandBuffer out, int property) {
        out.call(VideoCompressor.class, key(), IS_PROPERTY_SUPPORTED).putInt(property);
    }

    public static boolean readSupported(ByteBuffer reply) {
        return reply.get() != 0;
    }

    /** For quality, bit rate and key-frame rate: replies the default as getProperty would. */
    public void getPropertyDefault(CommandBuffer out, int property) {
        out.call(VideoCompressor.class, key(), GET_PROPERTY_DEFAULT).putInt(property);
    }

    public void hasConfigDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.hasConfigDialog(out, key(), parentWindow);
    }

    public void showConfigDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.showConfigDialog(out, key(), parentWindow);
    }

    public void hasAboutDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.hasAboutDialog(out, key(), parentWindow);
    }

    public void showAboutDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.showAboutDialog(out, key(), parentWindow);
    }

    /** The answer of hasConfigDialog or hasAboutDialog. */
    public static boolean readHasDialog(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readHasConfigDialog(reply);
    }
}
