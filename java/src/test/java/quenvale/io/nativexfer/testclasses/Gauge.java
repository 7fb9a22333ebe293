package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Gauge (a Counter); SCALE comes from its native table. */
public class Gauge extends Counter implements DispatchIndices.GaugeMethods {}
