package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;

/**
 * The process-wide image cache: images found by path. The cache keeps no image alive; a path
 * ends at its first NUL character.
 */
public final class NativeImageMgr implements DispatchIndices.NativeImageMgrMethods {
    private NativeImageMgr() {}

    /** Lists the image under the path (after the images already there). */
    public static void put(CommandBuffer out, String path, NativeImage image) {
        DispatchIndices.NativeImageMgrMethods.staticPut(out, path, image);
    }

    /** Takes the image out of the path it was put under last. */
    public static void removeImage(CommandBuffer out, NativeImage image) {
        DispatchIndices.NativeImageMgrMethods.staticRemoveImage(out, image);
    }

    /** Forgets the path and every image under it. */
    public static void remove(CommandBuffer out, String path) {
        DispatchIndices.NativeImageMgrMethods.staticRemove(out, path);
    }

    /** Asks for the oldest live image under the path; {@link #readGet} reads the reply. */
    public static void get(CommandBuffer out, String path) {
        DispatchIndices.NativeImageMgrMethods.staticGet(out, path);
    }

    /** The image found, or {@link ObjectRef#NONE}. */
    public static ObjectRef readGet(ByteBuffer reply) {
        return DispatchIndices.NativeImageMgrMethods.readStaticGet(reply);
    }
}
