package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * One text label drawn through a {@link TextRenderer}: lines split at '\n', anchored at a point
 * (or at a corner or the centre of another object's bounds), aligned 0 left, 1 centre, 2 right.
 */
public class StringRenderer extends IRenderable implements DispatchIndices.StringRendererMethods {
    public StringRenderer(CommandBuffer out) {
        super(out, StringRenderer.class);
    }

    protected StringRenderer(CommandBuffer out, Class<? extends StringRenderer> javaClass) {
        super(out, javaClass);
    }

    /** The renderer that draws the label; null for none. */
    public void setTextRenderer(CommandBuffer out, TextRenderer renderer) {
        DispatchIndices.StringRendererMethods.setTextRenderer(out, this, renderer);
    }

    /** The text, up to its first NUL character. */
    public void setText(CommandBuffer out, String text) {
        DispatchIndices.StringRendererMethods.setText(out, this, text);
    }

    /** The anchor point, relative to the object's chosen bounds point when an object is given. */
    public void setAnchor(CommandBuffer out, double[] point, Object3D object) {
        DispatchIndices.StringRendererMethods.setAnchor(out, this, point, object);
    }

    /** The label's own colour (four bytes red, green, blue, alpha); null takes the renderer's. */
    public void setColor(CommandBuffer out, byte[] rgba) {
        DispatchIndices.StringRendererMethods.setColor(out, this, rgba);
    }

    public void setAlignment(CommandBuffer out, int alignment) {
        DispatchIndices.StringRendererMethods.setAlignment(out, this, alignment);
    }

    /** Fractions of the text's size by which it is moved back from the anchor, per axis. */
    public void setJustification(CommandBuffer out, float[] justification) {
        DispatchIndices.StringRendererMethods.setJustification(out, this, justification);
    }
}
