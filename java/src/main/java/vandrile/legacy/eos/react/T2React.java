package vandrile.legacy.eos.react;

import java.io.IOException;
import vandrile.gui.ToughDoc;
import vandrile.gui.VandrileDoc;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The TOUGHREACT model of a module, which the module owns. The sets and lists it hands out are new
 * objects on the model's own sets and lists each call. This object and those raise {@link
 * IllegalStateException} once the module is deleted or created again, or the model is given to
 * another module (the object given to {@link vandrile.legacy.eos.AbstractEOS#setT2React} then refers
 * to it there), or the module drops it: a model replaced by {@link
 * vandrile.legacy.eos.AbstractEOS#createT2React} or {@link
 * vandrile.legacy.eos.AbstractEOS#setT2React}, or detached by {@code setT2React(null)}, is freed.
 */
public class T2React {
    public long d_peerObj;

    public T2React() {}

    public native AttributeSet getGlobals();

    public native AttributeSet getNullAttr();

    public native AttrVector getZones(int kind);

    public native AttrVector getChemComps(int kind);

    public native AttributeSet getMapEntry(AttributeSet zone, AttributeSet comp);

    public native void setMapEntry(AttributeSet zone, AttributeSet comp, AttributeSet entry);

    public native void removeMapEntry(AttributeSet zone, AttributeSet comp);

    public native void createAddMechs(AttributeSet mineral);

    public native AttrVector getAddMechs(AttributeSet mineral);

    public native void removeAddMechs(AttributeSet mineral);

    /**
     * Writes the simulator's chemical input file at path; the document gives the title. The file
     * replaces what path held only once complete.
     */
    public native void writeChemicalFile(String path, VandrileDoc doc) throws IOException;

    /** Writes the simulator's solute input file at path for the document's active cells. */
    public native void writeSoluteFile(String path, ToughDoc doc) throws IOException;
}
