package quenvale.scene3d.nativebuffered;

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;

/**
 * One font that labels are drawn with: its surface, camera, colour, name, size, style (0 pixmap,
 * 1 texture, 2 bitmap), window or model-space mode, pixel offset, leader line and pen transform.
 */
public class TextRenderer extends IRenderable implements DispatchIndices.TextRendererMethods {
    public TextRenderer(CommandBuffer out) {
        super(out, TextRenderer.class);
    }

    protected TextRenderer(CommandBuffer out, Class<? extends TextRenderer> javaClass) {
        super(out, javaClass);
    }

    /** The fonts are made in the surface's context group; null for none. */
    public void setSurface(CommandBuffer out, ARenderSurface surface) {
        DispatchIndices.TextRendererMethods.setSurface(out, this, surface);
    }

    /** The camera that carries the pen to the window in window mode; null for none. */
    public void setCamera(CommandBuffer out, Camera camera) {
        DispatchIndices.TextRendererMethods.setCamera(out, this, camera);
    }

    public void setFontName(CommandBuffer out, String name) {
        DispatchIndices.TextRendererMethods.setFontName(out, this, name);
    }

    /** Red, green, blue and alpha, each 0 to 1. */
    public void setColor(CommandBuffer out, float[] rgba) {
        DispatchIndices.TextRendererMethods.setColor(out, this, rgba);
    }

    public void setFontSize(CommandBuffer out, float size) {
        DispatchIndices.TextRendererMethods.setFontSize(out, this, size);
    }

    public void setStyle(CommandBuffer out, int style) {
        DispatchIndices.TextRendererMethods.setStyle(out, this, style);
    }

    public void setModelSpace(CommandBuffer out, boolean modelSpace) {
        DispatchIndices.TextRendererMethods.setModelSpace(out, this, modelSpace ? 1 : 0);
    }

    /** Pixels the text is moved by in window mode. */
    public void setOffset(CommandBuffer out, int x, int y) {
        DispatchIndices.TextRendererMethods.setOffset(out, this, x, y, 0, 0);
    }

    /** The pen transform, sixteen values row by row acting on column vectors; null clears it. */
    public void setTransform(CommandBuffer out, double[] matrix) {
        DispatchIndices.TextRendererMethods.setTransform(out, this, matrix);
    }

    /** Asks for the style; {@link #readStyle} reads the reply. */
    public void getStyle(CommandBuffer out) {
        DispatchIndices.TextRendererMethods.getStyle(out, this);
    }

    public static int readStyle(ByteBuffer reply) {
        return DispatchIndices.TextRendererMethods.readGetStyle(reply);
    }
}
