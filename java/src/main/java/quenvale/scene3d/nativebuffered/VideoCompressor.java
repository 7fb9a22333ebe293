package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;

/**
 * One video compressor: its name, its settings and its dialogs. A compressor comes from {@link
 * VideoCompressors#readList}; one created with {@link #VideoCompressor(CommandBuffer)} holds none
 * and answers an empty name, zeros, nothing supported, every value refused and no dialogs.
 *
 * <p>The property ids are the constants PROPERTY_* of the native table (inherited from {@link
 * DispatchIndices.VideoCompressorMethods}). Replies: {@link #getProperty} replies the property's value (a string for {@link
 * #PROPERTY_NAME}, a boolean for {@link #PROPERTY_UNCOMPRESSED}, a double for {@link
 * #PROPERTY_QUALITY}, an int for the rates); each setter replies whether the compressor took the
 * value ({@link #readTaken}). {@link #isPropertySupported} and {@link #getPropertyDefault} serve
 * the settable properties only: for the name and the uncompressed flag they reply nothing.
 */
public class VideoCompressor extends NativeBox implements DispatchIndices.VideoCompressorMethods {
    private static final String NO_PROPERTY = "No video compressor property has the id ";

    /** A compressor object that holds no compressor. */
    public VideoCompressor(CommandBuffer out) {
        super(out, VideoCompressor.class);
    }

    /** A listed compressor, connected to a new key by the command written into {@code out}. */
    VideoCompressor(CommandBuffer out, ObjectRef listed) {
        super(out, listed);
    }

    /** Asks for a property's value; one of the id constants PROPERTY_* names it. */
    public void getProperty(CommandBuffer out, int property) {
        switch (property) {
            case PROPERTY_NAME -> DispatchIndices.VideoCompressorMethods.getPropertyName(out, this);
            case PROPERTY_UNCOMPRESSED ->
                DispatchIndices.VideoCompressorMethods.getPropertyUncompressed(out, this);
            case PROPERTY_QUALITY ->
                DispatchIndices.VideoCompressorMethods.getPropertyQuality(out, this);
            case PROPERTY_BIT_RATE ->
                DispatchIndices.VideoCompressorMethods.getPropertyBitRate(out, this);
            case PROPERTY_KEY_FRAME_RATE ->
                DispatchIndices.VideoCompressorMethods.getPropertyKeyFrameRate(out, this);
            default -> throw new IllegalArgumentException(NO_PROPERTY + property);
        }
    }

    public static String readName(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readGetPropertyName(reply);
    }

    public static boolean readUncompressed(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readGetPropertyUncompressed(reply);
    }

    /** The quality or its default. */
    public static double readQuality(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readGetPropertyQuality(reply);
    }

    /** The bit rate or the key-frame rate, or the default of either. */
    public static int readRate(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readGetPropertyBitRate(reply);
    }

    public void setQuality(CommandBuffer out, double quality) {
        DispatchIndices.VideoCompressorMethods.setPropertyQuality(out, this, quality);
    }

    public void setBitRate(CommandBuffer out, int bitRate) {
        DispatchIndices.VideoCompressorMethods.setPropertyBitRate(out, this, bitRate);
    }

    public void setKeyFrameRate(CommandBuffer out, int keyFrameRate) {
        DispatchIndices.VideoCompressorMethods.setPropertyKeyFrameRate(out, this, keyFrameRate);
    }

    /** Whether the compressor took the value a setter sent. */
    public static boolean readTaken(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readSetPropertyQuality(reply);
    }

    /** For quality, bit rate and key-frame rate: replies a boolean. */
    public void isPropertySupported(CommandBuffer out, int property) {
        switch (property) {
            case PROPERTY_NAME ->
                DispatchIndices.VideoCompressorMethods.isPropertySupportedName(out, this);
            case PROPERTY_UNCOMPRESSED ->
                DispatchIndices.VideoCompressorMethods.isPropertySupportedUncompressed(out, this);
            case PROPERTY_QUALITY ->
                DispatchIndices.VideoCompressorMethods.isPropertySupportedQuality(out, this);
            case PROPERTY_BIT_RATE ->
                DispatchIndices.VideoCompressorMethods.isPropertySupportedBitRate(out, this);
            case PROPERTY_KEY_FRAME_RATE ->
                DispatchIndices.VideoCompressorMethods.isPropertySupportedKeyFrameRate(out, this);
            default -> throw new IllegalArgumentException(NO_PROPERTY + property);
        }
    }

    public static boolean readSupported(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readIsPropertySupportedQuality(reply);
    }

    /** For quality, bit rate and key-frame rate: replies the default as getProperty would. */
    public void getPropertyDefault(CommandBuffer out, int property) {
        switch (property) {
            case PROPERTY_NAME ->
                DispatchIndices.VideoCompressorMethods.getPropertyDefaultName(out, this);
            case PROPERTY_UNCOMPRESSED ->
                DispatchIndices.VideoCompressorMethods.getPropertyDefaultUncompressed(out, this);
            case PROPERTY_QUALITY ->
                DispatchIndices.VideoCompressorMethods.getPropertyDefaultQuality(out, this);
            case PROPERTY_BIT_RATE ->
                DispatchIndices.VideoCompressorMethods.getPropertyDefaultBitRate(out, this);
            case PROPERTY_KEY_FRAME_RATE ->
                DispatchIndices.VideoCompressorMethods.getPropertyDefaultKeyFrameRate(out, this);
            default -> throw new IllegalArgumentException(NO_PROPERTY + property);
        }
    }

    public void hasConfigDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.hasConfigDialog(out, this, parentWindow);
    }

    public void showConfigDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.showConfigDialog(out, this, parentWindow);
    }

    public void hasAboutDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.hasAboutDialog(out, this, parentWindow);
    }

    public void showAboutDialog(CommandBuffer out, long parentWindow) {
        DispatchIndices.VideoCompressorMethods.showAboutDialog(out, this, parentWindow);
    }

    /** The answer of hasConfigDialog or hasAboutDialog. */
    public static boolean readHasDialog(ByteBuffer reply) {
        return DispatchIndices.VideoCompressorMethods.readHasConfigDialog(reply);
    }
}
