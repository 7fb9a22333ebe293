package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;

/** Lists the video compressors of the machine that a movie export can use. */
public class VideoCompressors extends NativeBox implements DispatchIndices.VideoCompressorsMethods {
    /** The encoders that write into an AVI file, after the entry for uncompressed frames. */
    public static final int KIND_FILTER_GRAPH = 0;
    /** The codecs of the optional codec runtime (none when the runtime is absent). */
    public static final int KIND_CODEC_RUNTIME = 1;

    public VideoCompressors(CommandBuffer out) {
        super(out, VideoCompressors.class);
    }

    /** Asks for the compressors of a kind; {@link #readList} reads them. Other kinds list none. */
    public void list(CommandBuffer out, int kind) {
        DispatchIndices.VideoCompressorsMethods.list(out, this, kind);
    }

    /**
     * Reads the compressors of a list reply. Each is new to Java: its connect command is written
     * into {@code out}, and calls on it may follow in the same batch.
     */
    public static List<VideoCompressor> readList(ByteBuffer reply, CommandBuffer out) {
        ObjectRef[] listed = DispatchIndices.VideoCompressorsMethods.readList(reply);
        List<VideoCompressor> compressors = new ArrayList<>(listed.length);
        for (ObjectRef ref : listed) compressors.add(new VideoCompressor(out, ref));
        return compressors;
    }
}
