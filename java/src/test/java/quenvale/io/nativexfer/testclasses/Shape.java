package quenvale.io.nativexfer.testclasses;

/**
 * Java peer of the abstract root of the bridge's native test hierarchy. Its method indices
 * (SET_LABEL, LABEL, GROW) come from the native dispatch table, through DispatchIndices.
 */
public abstract class Shape implements DispatchIndices.ShapeMethods {}
