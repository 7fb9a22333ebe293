package quenvale.io.nativexfer.testclasses;

/**
 * Java peer of the native test class Widget, the root of a hierarchy of its own: PING, and
 * NO_HANDLER and STATIC_NO_HANDLER, whose table entries have no handler; there is no init handler.
 */
public class Widget implements DispatchIndices.WidgetMethods {}
