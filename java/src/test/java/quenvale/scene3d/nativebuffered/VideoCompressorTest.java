package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * The video compressors of the production backend listed and adjusted from Java, the fallbacks of
 * a compressor object Java created itself, and an unknown property id failing its batch.
 */
class VideoCompressorTest {
    private static final CommandBuffer out = new CommandBuffer(1 << 14);
    private static final ByteBuffer reply = CommandBuffer.replyBuffer(1 << 14);
    // The backend's list, made once: each listing opens every candidate encoder.
    private static VideoCompressors lister;
    private static List<VideoCompressor> listed;

    @BeforeAll
    static void listOnce() {
        lister = new VideoCompressors(out);
        listed = list(lister, VideoCompressors.KIND_FILTER_GRAPH);
    }

    @AfterAll
    static void deleteTheList() {
        for (VideoCompressor c : listed) c.delete(out);
        lister.delete(out);
        run();
    }

    private static void run() {
        reply.clear();
        out.run(reply);
        reply.rewind();
    }

    private static List<VideoCompressor> list(VideoCompressors from, int kind) {
        from.list(out, kind);
        run();
        List<VideoCompressor> found = VideoCompressors.readList(reply, out);
        run(); // the connect commands
        return found;
    }

    private static String name(VideoCompressor c) {
        c.getProperty(out, VideoCompressor.PROPERTY_NAME);
        run();
        return VideoCompressor.readName(reply);
    }

    @Test
    void listsTheBackendsEncodersAfterTheUncompressedEntry() {
        List<VideoCompressor> first = listed;
        List<VideoCompressor> second = list(lister, VideoCompressors.KIND_FILTER_GRAPH);
        assertFalse(first.isEmpty());
        assertEquals(first.size(), second.size());

        List<String> names = new ArrayList<>();
        for (int i = 0; i < first.size(); i++) {
            VideoCompressor c = first.get(i);
            c.getProperty(out, VideoCompressor.PROPERTY_UNCOMPRESSED);
            run();
            assertEquals(i == 0, VideoCompressor.readUncompressed(reply), "entry " + i);
            String name = name(c);
            assertFalse(name.isEmpty(), "entry " + i);
            assertEquals(name, name(second.get(i)), "a second listing lists the same");
            assertNotEquals(c.key(), second.get(i).key());
            names.add(name);
        }
        assertEquals(names.size(), new HashSet<>(names).size(), "names " + names);
        // The encoders carry their codec's short name in parentheses; MPEG-4 part 2 is in every
        // build of the backend.
        assertTrue(names.stream().anyMatch(n -> n.endsWith("(mpeg4)")), "names " + names);

        // The codec runtime is absent here, and other kinds list nothing.
        assertTrue(list(lister, VideoCompressors.KIND_CODEC_RUNTIME).isEmpty());
        assertTrue(list(lister, 7).isEmpty());

        for (VideoCompressor c : second) c.delete(out);
        run();
    }

    @Test
    void settersReportWhetherTheCompressorTookTheValue() {
        VideoCompressor uncompressed = listed.get(0);
        VideoCompressor mpeg4 = null;
        for (VideoCompressor c : listed) {
            if (name(c).endsWith("(mpeg4)")) mpeg4 = c;
        }
        assertTrue(mpeg4 != null);

        uncompressed.setQuality(out, 0.5);
        uncompressed.setBitRate(out, 900000);
        mpeg4.isPropertySupported(out, VideoCompressor.PROPERTY_BIT_RATE);
        mpeg4.setBitRate(out, 900000);
        mpeg4.setBitRate(out, 0);
        mpeg4.getProperty(out, VideoCompressor.PROPERTY_BIT_RATE);
        mpeg4.setKeyFrameRate(out, 25);
        mpeg4.getProperty(out, VideoCompressor.PROPERTY_KEY_FRAME_RATE);
        mpeg4.setQuality(out, 0.6);
        mpeg4.getProperty(out, VideoCompressor.PROPERTY_QUALITY);
        mpeg4.getPropertyDefault(out, VideoCompressor.PROPERTY_QUALITY);
        mpeg4.hasConfigDialog(out, 0);
        run();
        assertFalse(VideoCompressor.readTaken(reply), "uncompressed frames take no quality");
        assertFalse(VideoCompressor.readTaken(reply), "nor a bit rate");
        assertTrue(VideoCompressor.readSupported(reply));
        assertTrue(VideoCompressor.readTaken(reply));
        assertFalse(VideoCompressor.readTaken(reply), "a bit rate of 0 is refused");
        assertEquals(900000, VideoCompressor.readRate(reply), "the refused value left the rate");
        assertTrue(VideoCompressor.readTaken(reply));
        assertEquals(25, VideoCompressor.readRate(reply));
        assertTrue(VideoCompressor.readTaken(reply));
        assertEquals(0.6, VideoCompressor.readQuality(reply));
        assertEquals(0.75, VideoCompressor.readQuality(reply));
        assertFalse(VideoCompressor.readHasDialog(reply));
    }

    @Test
    void aCompressorJavaCreatedAnswersTheFallbacks() {
        VideoCompressor none = new VideoCompressor(out);
        none.getProperty(out, VideoCompressor.PROPERTY_NAME);
        none.getProperty(out, VideoCompressor.PROPERTY_UNCOMPRESSED);
        none.getProperty(out, VideoCompressor.PROPERTY_QUALITY);
        none.setBitRate(out, 900000);
        none.isPropertySupported(out, VideoCompressor.PROPERTY_KEY_FRAME_RATE);
        none.getPropertyDefault(out, VideoCompressor.PROPERTY_BIT_RATE);
        none.showConfigDialog(out, 0);
        none.hasAboutDialog(out, 0);
        none.getProperty(out, VideoCompressor.PROPERTY_KEY_FRAME_RATE);
        run();
        assertEquals("", VideoCompressor.readName(reply));
        assertFalse(VideoCompressor.readUncompressed(reply));
        assertEquals(0.0, VideoCompressor.readQuality(reply));
        assertFalse(VideoCompressor.readTaken(reply));
        assertFalse(VideoCompressor.readSupported(reply));
        assertEquals(0, VideoCompressor.readRate(reply));
        assertFalse(VideoCompressor.readHasDialog(reply));
        assertEquals(0, VideoCompressor.readRate(reply));
        assertEquals(4 + 1 + 8 + 1 + 1 + 4 + 1 + 4, reply.position(), "nothing more was replied");
        none.delete(out);
        run();
    }

    @Test
    void anUnknownPropertyIdFailsTheBatchThere() {
        VideoCompressor none = new VideoCompressor(out);
        run();
        out.call(VideoCompressor.class, none, VideoCompressor.SET_PROPERTY).putInt(42);
        out.putInt(0);
        VideoCompressor after = new VideoCompressor(out);
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, VideoCompressorTest::run);
        assertTrue(e.getMessage().contains("42"), e.getMessage());
        // The create after the bad call did not run: the key names no object.
        after.getProperty(out, VideoCompressor.PROPERTY_NAME);
        assertThrows(IllegalStateException.class, VideoCompressorTest::run);
        none.delete(out);
        run();
    }
}
