package quenvale.io.nativexfer.testclasses;

/** Java peer of the native test class Ticket, a root without methods that Counter.TICKET returns. */
public class Ticket implements DispatchIndices.TicketMethods {}
