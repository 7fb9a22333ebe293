package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/** An off-screen surface that renders into an image file. */
public class RenderFile extends RenderBuffer implements DispatchIndices.RenderFileMethods {
    public RenderFile(CommandBuffer out) {
        super(out, RenderFile.class);
    }

    protected RenderFile(CommandBuffer out, Class<? extends RenderFile> javaClass) {
        super(out, javaClass);
    }
}
