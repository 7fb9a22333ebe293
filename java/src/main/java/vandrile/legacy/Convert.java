package vandrile.legacy;

import vandrile.legacy.nmt.AttributeSet;

/** Conversions between the topology walk's objects and the legacy model's. */
public final class Convert {
    private Convert() {}

    /** The parameter set of a region object of the topology walk, or null. */
    public static native AttributeSet getAttributes(Object region);
}
