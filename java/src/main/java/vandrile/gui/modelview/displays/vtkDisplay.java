package vandrile.gui.modelview.displays;

import quenvale.io.nativexfer.CommandBuffer;
import quenvale.scene3d.nativebuffered.IRenderable;

/**
 * VTK poly data drawn in the library's scenes: the native display draws the poly data of the VTK
 * mapper given to {@link #setInput} with the colour and opacity of the VTK property given to
 * {@link #setProps}. Both take objects of VTK's Java wrapping (vtk.vtkMapper, vtk.vtkProperty);
 * the natives refuse other objects.
 */
public class vtkDisplay extends IRenderable {
    public vtkDisplay(CommandBuffer out) {
        super(out, vtkDisplay.class);
    }

    /** Attaches the mapper (null: none). Run the command buffer first, so the display exists. */
    public void setInput(Object mapper) {
        setInput(key(), mapper);
    }

    /** Attaches the property (null: none). */
    public void setProps(Object property) {
        setProps(key(), property);
    }

    private native void setInput(int key, Object mapper);

    private native void setProps(int key, Object property);
}
