package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.ObjectRef;
import vandrile.core.NativeLibrary;

/**
 * Images made through the command bridge: found again by path through the image cache, and given
 * their bytes from ByteBuffers and files through the natives, whose bad input is a Java exception.
 */
class NativeImageTest {
    private static CommandBuffer out;
    private static ByteBuffer reply;

    @BeforeAll
    static void load() {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
    }

    private static ObjectRef[] found(String... paths) {
        for (String path : paths) NativeImageMgr.get(out, path);
        reply.clear();
        out.run(reply);
        reply.rewind();
        ObjectRef[] refs = new ObjectRef[paths.length];
        for (int i = 0; i < paths.length; i++) refs[i] = NativeImageMgr.readGet(reply);
        return refs;
    }

    @Test
    void theImageCacheThroughPutGetAndRemove() {
        NativeImage a = new NativeImage(out);
        NativeImage b = new NativeImage(out);
        NativeImageMgr.put(out, "java/one.png", a);
        NativeImageMgr.put(out, "java/one.png", b);
        NativeImageMgr.put(out, "java/two.png", b);
        ObjectRef[] refs = found("java/one.png", "java/two.png", "java/none.png", "");
        assertEquals(a.key(), refs[0].objectKey(), "the oldest image of the path");
        assertEquals(NativeManager.sRegisterClass(NativeImage.class), refs[0].classKey());
        assertEquals(b.key(), refs[1].objectKey());
        assertTrue(refs[2].isNone());
        assertTrue(refs[3].isNone(), "no path looks nothing up");

        NativeImageMgr.removeImage(out, b);
        NativeImageMgr.remove(out, "java/one.png");
        refs = found("java/one.png", "java/two.png");
        assertTrue(refs[0].isNone());
        assertTrue(refs[1].isNone(), "b left the path it was put under last");

        // A path set on the image registers it; deleted through the bridge, it is found no more.
        a.setPath(out, "java/three.png");
        assertEquals(a.key(), found("java/three.png")[0].objectKey());
        a.delete(out);
        b.delete(out);
        assertTrue(found("java/three.png")[0].isNone());
    }

    @Test
    void bytesFromBuffersAndFiles() {
        NativeImage image = new NativeImage(out);
        out.run(reply);
        int key = image.key();
        ByteBuffer direct = ByteBuffer.allocateDirect(64);
        assertDoesNotThrow(() -> NativeImage.associateBuffer(key, direct, false, false));
        assertDoesNotThrow(() -> NativeImage.associateBuffer(key, direct, true, true));
        assertDoesNotThrow(() -> NativeImage.associateBuffer(key, null, false, true));
        assertDoesNotThrow(() -> NativeImage.associateFilename(key, "/no/such/picture.png", false));

        // Read in place, a buffer Java no longer holds stays alive for the image; replacing the
        // source lets it go.
        NativeImage.associateBuffer(key, ByteBuffer.allocateDirect(1 << 16), false, true);
        System.gc();
        NativeImage.associateBuffer(key, null, false, false);

        assertThrows(IllegalArgumentException.class,
                () -> NativeImage.associateBuffer(key, ByteBuffer.allocate(64), false, true));
        assertThrows(IllegalStateException.class,
                () -> NativeImage.associateBuffer(987654, direct, false, true));
        assertThrows(NullPointerException.class,
                () -> NativeImage.associateFilename(key, null, false));
        assertThrows(IllegalArgumentException.class,
                () -> NativeImage.associateFilename(key, "", false));
        assertThrows(IllegalArgumentException.class,
                () -> NativeImage.associateFilename(key, "a\0b.png", false));
        assertThrows(IllegalStateException.class,
                () -> NativeImage.associateFilename(987654, "a.png", false));
        image.delete(out);
        out.run(reply);
    }
}
