package vandrile.legacy.nmt;

import java.util.HashMap;

/**
 * A native attribute set. An object made with {@link #create()} or returned by {@link
 * #cloneAttributes()} owns its native set and frees it with {@link #destroy()}; objects that
 * getters return ({@link #getAttributeSet}, {@link #getParent}, {@link #toMap} and the getters of
 * other classes) refer to sets owned elsewhere, and their destroy does nothing. Such an object is
 * a view of the object it was read from and raises {@link IllegalStateException} once that one is
 * deleted or created again. A parent given with {@link #setParent} (or kept by a clone) that its
 * own object destroys or creates again is no longer this set's parent.
 *
 * <p>The getters look through the parent chain. A name no set of the chain holds reads as 0, 0.0,
 * the empty string or null; an attribute of another type than the getter reads raises {@link
 * IllegalArgumentException}.
 */
public class AttributeSet {
    public long d_peerObj;

    public AttributeSet() {}

    public native void create();

    public native void destroy();

    public native void addAttribute(String name, double value);

    public native void addAttribute(String name, int value);

    public native void addAttribute(String name, String value);

    /** Holds the set without owning it; null stores an empty set reference. */
    public native void addAttribute(String name, AttributeSet value);

    public native void beginMod();

    public native void endMod();

    /** A new set, owned by the returned object, with the same parent and a copy of each attribute. */
    public native AttributeSet cloneAttributes();

    public native AttributeSet getAttributeSet(String name);

    public native double getDouble(String name);

    public native int getInt(String name);

    public native String getString(String name);

    public native AttributeSet getParent();

    /** Whether this set itself (not a parent) holds the name. */
    public native boolean isDefined(String name);

    public native void removeAttribute(String name);

    public native void setParent(AttributeSet parent);

    /**
     * This set's own attributes (not its parents'): each name to an Integer, Double, String, an
     * AttributeSet or value object on the held object, or null for a kind without a Java form.
     */
    public native HashMap<String, Object> toMap();
}
