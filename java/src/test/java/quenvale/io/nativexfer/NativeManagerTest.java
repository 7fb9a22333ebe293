package quenvale.io.nativexfer;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import quenvale.io.nativexfer.testclasses.Counter;
import quenvale.io.nativexfer.testclasses.Gauge;
import quenvale.io.nativexfer.testclasses.Shape;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;
import quenvale.io.nativexfer.testclasses.Widget;

class NativeManagerTest {
    private final ByteBuffer out = Batch.replyBuffer(256);

    @BeforeAll
    static void loadTestClasses() {
        TestClassesLibrary.load();
    }

    private static int newCounter(int start) {
        int key = NativeManager.newObjectKey();
        new Batch().create(Counter.class, key).init(key).arg(start).run(Batch.replyBuffer(0));
        return key;
    }

    private int add(int key, int value) {
        new Batch().call(Counter.class, key, Counter.ADD).arg(value).run(out);
        return out.getInt(0);
    }

    private static Exception fails(Executable batch) {
        return assertThrows(Exception.class, batch);
    }

    @Test
    void batchRunsCreateInitCallStaticCallAndDelete() {
        int key = NativeManager.newObjectKey();
        new Batch()
                .create(Counter.class, key)
                .init(key).arg(10)
                .call(Counter.class, key, Counter.ADD).arg(5)
                .callStatic(Counter.class, Counter.STATIC_SUM).arg(2).arg(3)
                .call(Shape.class, key, Shape.SET_LABEL).arg("label \u00e9")
                .call(Shape.class, key, Shape.LABEL)
                .run(out);
        assertEquals(15, out.getInt(0));
        assertEquals(5, out.getInt(4));
        assertEquals("label \u00e9", Batch.string(out, 8));

        new Batch().delete(key).run(out);
        Exception error = fails(() -> add(key, 1));
        assertTrue(error.getMessage().contains("Unknown object key"), error.getMessage());
        assertDoesNotThrow(() -> new Batch().delete(key).run(out), "deleting twice does nothing");
    }

    @Test
    void callsDeclaredByBaseClassesReachTheirHandlers() {
        int key = NativeManager.newObjectKey();
        new Batch()
                .create(Gauge.class, key)
                .call(Shape.class, key, Shape.GROW).arg(3)
                .call(Counter.class, key, Counter.ADD).arg(4)
                .call(Gauge.class, key, Gauge.SCALE).arg(2.5)
                .call(Shape.class, key, Shape.GROW).arg(7)
                .run(out);
        assertEquals(3, out.getInt(0));
        assertEquals(4, out.getInt(4));
        assertEquals(2.5, out.getDouble(8));
        assertEquals(21, out.getInt(16));
    }

    @Test
    void messageSplitOverThreeCallsRunsOnce() {
        int key = newCounter(0);
        byte[] message = new Batch().call(Counter.class, key, Counter.ADD).arg(9).bytes();
        assertEquals(17, message.length);

        NativeManager.dispatch(Batch.direct(message, 0, 5), out, 1, true, 0, 5);
        NativeManager.dispatch(Batch.direct(message, 5, 11), out, 1, true, 6, 0);
        out.putInt(0, -7);
        NativeManager.dispatch(Batch.direct(message, 11, 17), out, 1, false, 6, 0);
        assertEquals(9, out.getInt(0));
        assertEquals(10, add(key, 1), "the split message ran once");
    }

    @Test
    void repliesAfterACompletedMessageFollowItsReply() {
        int key = newCounter(0);
        byte[] second = new Batch().call(Counter.class, key, Counter.ADD).arg(2).bytes();
        byte[] fourth = new Batch().call(Counter.class, key, Counter.ADD).arg(8).bytes();

        Batch first = new Batch().call(Counter.class, key, Counter.ADD).arg(1);
        first.in.put(second, 0, 6);
        NativeManager.dispatch(first.in, out, 2, true, 0, 6);
        assertEquals(1, out.getInt(0));

        Batch next = new Batch();
        next.in.put(second, 6, second.length - 6);
        next.call(Counter.class, key, Counter.ADD).arg(4);
        next.in.put(fourth, 0, 3);
        NativeManager.dispatch(next.in, out, 3, true, second.length - 6, 3);
        assertEquals(3, out.getInt(0));
        assertEquals(7, out.getInt(4));

        Batch last = new Batch();
        last.in.put(fourth, 3, fourth.length - 3);
        NativeManager.dispatch(last.in, out, 1, false, fourth.length - 3, 0);
        assertEquals(15, out.getInt(0));
    }

    @Test
    void countZeroRunsNothing() {
        int key = newCounter(0);
        Batch batch = new Batch().call(Counter.class, key, Counter.ADD).arg(5);
        out.putInt(0, -1);
        NativeManager.dispatch(batch.in, out, 0, false, 0, 0);
        assertEquals(-1, out.getInt(0));

        byte[] message = batch.bytes();
        NativeManager.dispatch(Batch.direct(message, 0, 4), out, 1, true, 0, 4);
        NativeManager.dispatch(Batch.direct(message, 4, 10), out, 0, false, 6, 0);
        assertEquals(-1, out.getInt(0), "count 0 only appends to the pending message");
        NativeManager.dispatch(Batch.direct(message, 10, 17), out, 1, false, 7, 0);
        assertEquals(5, out.getInt(0));
    }

    @Test
    void unknownTypeBytesAreSkippedAlone() {
        int key = newCounter(0);
        new Batch()
                .command((byte) 6)
                .command((byte) 0xC8)
                .call(Counter.class, key, Counter.ADD).arg(3)
                .run(out);
        assertEquals(3, out.getInt(0));
    }

    @Test
    void objectRefsOfNullKnownAndNewObjects() {
        int key = newCounter(0);
        out.putInt(4, 0x5A5A5A5A);
        new Batch().call(Counter.class, key, Counter.NONE).run(out);
        assertEquals(-1, out.getInt(0));
        assertEquals(0x5A5A5A5A, out.getInt(4), "a null ObjectRef is 4 bytes");

        new Batch().call(Counter.class, key, Counter.SELF).call(Counter.class, key, Counter.SPAWN)
                .run(out);
        assertEquals(Batch.key(Counter.class), out.getInt(0));
        assertEquals(key, out.getInt(4));
        assertNotEquals(0L, out.getLong(8));
        int classKey = out.getInt(16);
        assertEquals(Batch.key(Counter.class), classKey);
        assertEquals(0, out.getInt(20), "a new object is parked with key 0");
        long address = out.getLong(24);

        int newKey = NativeManager.newObjectKey();
        new Batch().connectPeers(classKey, newKey, address).call(Counter.class, newKey, Counter.ADD)
                .arg(6).call(Counter.class, newKey, Counter.SELF).run(out);
        assertEquals(6, out.getInt(0));
        assertEquals(newKey, out.getInt(8));
        assertEquals(address, out.getLong(12));

        // A second connection of the address is reported on standard error and changes nothing.
        int otherKey = NativeManager.newObjectKey();
        new Batch().connectPeers(classKey, otherKey, address).run(out);
        assertTrue(fails(() -> add(otherKey, 1)).getMessage().contains("Unknown object key"));
        assertEquals(7, add(newKey, 1));
    }

    @Test
    void objectRefsCarryTheClassKeyOfTheRunTimeClass() {
        int key = NativeManager.newObjectKey();
        new Batch().create(Gauge.class, key).call(Counter.class, key, Counter.SELF)
                .callStatic(Counter.class, Counter.STATIC_MAKE).run(out);
        assertEquals(Batch.key(Gauge.class), out.getInt(0));
        assertEquals(key, out.getInt(4));
        assertEquals(Batch.key(Counter.class), out.getInt(16));
        assertEquals(0, out.getInt(20));
    }

    @Test
    void errorsReachJavaAndTheLibraryKeepsWorking() {
        int key = newCounter(0);
        ByteBuffer whole = Batch.replyBuffer(128);
        ByteBuffer small = whole.slice(0, 64).order(out.order());
        Object[][] cases = {
            {"handler error", new Batch().call(Counter.class, key, Counter.FAIL).arg("out of paint"),
                "out of paint"},
            {"reply too large", new Batch().call(Counter.class, key, Counter.FILL).arg(65),
                "does not fit"},
            {"method index", new Batch().call(Counter.class, key, 11), "outside the 11 methods"},
            {"static index", new Batch().callStatic(Counter.class, 2), "outside the 2 static"},
            {"unknown class key", new Batch().command(NativeManager.CREATE).arg(0x7FFF0000).arg(1),
                "Unknown class key"},
            {"unknown object key", new Batch().call(Counter.class, 0x7FFF0001, Counter.ADD).arg(1),
                "Unknown object key"},
            {"outside the base chain", new Batch().call(Widget.class, key, Widget.PING),
                "does not derive from"},
            {"object of an unregistered type", new Batch().call(Counter.class, key,
                Counter.STRANGER), "Could not match native type"},
            {"other exception", new Batch().call(Counter.class, key, Counter.THROW_OTHER),
                "Unknown error in Java_quenvale_io_nativexfer_NativeManager_dispatch"},
        };
        for (Object[] c : cases) {
            Batch failing = (Batch) c[1];
            Exception error = fails(() -> failing.run(small));
            assertTrue(error.getMessage().contains((String) c[2]),
                    c[0] + ": " + error.getMessage());
            for (int i = 64; i < 128; i++) assertEquals(0, whole.get(i), "beyond the reply buffer");
            int before = add(key, 0);
            assertEquals(before + 1, add(key, 1), "the next batch runs after " + c[0]);
        }
    }

    @Test
    void aFailingCommandAbandonsTheRestOfTheBatch() {
        int key = newCounter(0);
        Batch batch = new Batch()
                .call(Counter.class, key, Counter.ADD).arg(1)
                .call(Counter.class, key, Counter.FAIL).arg("stop")
                .call(Counter.class, key, Counter.ADD).arg(100);
        assertEquals("stop", fails(() -> batch.run(out)).getMessage());
        assertEquals(1, add(key, 0));
    }

    @Test
    void callsOnAbstractCreationsFail() {
        int key = NativeManager.newObjectKey();
        new Batch().create(Shape.class, key).run(out);
        Exception error = fails(() -> new Batch().call(Shape.class, key, Shape.GROW).arg(2).run(out));
        assertTrue(error.getMessage().contains("No native object"), error.getMessage());
    }

    @Test
    void commandsWithoutAHandlerNameTheMethodAndClass() {
        int key = NativeManager.newObjectKey();
        new Batch().create(Widget.class, key).run(out);
        String widget = Widget.class.getName();
        Object[][] cases = {
            {new Batch().init(key), "No handler for the init method of " + widget},
            {new Batch().call(Widget.class, key, Widget.NO_HANDLER),
                "No handler for method 1 of " + widget},
            {new Batch().callStatic(Widget.class, Widget.STATIC_NO_HANDLER),
                "No handler for static method 0 of " + widget},
        };
        for (Object[] c : cases) {
            Batch batch = (Batch) c[0];
            assertEquals(c[1], fails(() -> batch.run(out)).getMessage());
        }
    }

    @Test
    void truncatedMessageIsAnError() {
        int key = newCounter(0);
        byte[] message = new Batch().call(Counter.class, key, Counter.ADD).arg(1).bytes();
        Exception error = fails(() -> NativeManager.dispatch(Batch.direct(message, 0, 15), out, 1,
                false, 0, 0));
        assertEquals("The command of type 3 at byte 0 runs past the end of the command buffer"
                + " (15 bytes)", error.getMessage());
        assertEquals(0, add(key, 0));
    }

    /**
     * A CommandBuffer hands the library the bytes it wrote and no more: a call whose argument is
     * missing fails, where it would otherwise read the argument an earlier batch left in the
     * buffer.
     */
    @Test
    void aCommandCutShortFailsInsteadOfReadingAnEarlierBatch() {
        int key = newCounter(0);
        CommandBuffer commands = new CommandBuffer(256);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        KeyedObject counter = () -> key;
        commands.call(Counter.class, counter, Counter.ADD).putInt(7);
        commands.run(reply);
        assertEquals(7, reply.getInt(0));

        commands.call(Counter.class, counter, Counter.ADD);
        Exception error = fails(() -> commands.run(reply));
        assertTrue(error.getMessage().contains("runs past the end of the command buffer"),
                error.getMessage());
        assertEquals(7, add(key, 0), "the cut call added nothing");
    }

    @Test
    void registerClassKeyOfAnUnknownNameFails() {
        Exception error = fails(() -> NativeManager.registerClassKey("no.such.Class", 999));
        assertTrue(error.getMessage().contains("no.such.Class"), error.getMessage());
    }

    @Test
    void dispatchNeedsDirectBuffers() {
        Exception error = fails(() -> NativeManager.dispatch(ByteBuffer.allocate(16), out, 1,
                false, 0, 0));
        assertTrue(error.getMessage().contains("not a direct buffer"), error.getMessage());
    }

    @Test
    void singleCallsRunTheSameHandler() {
        int key = newCounter(5);
        assertEquals(8, Counter.addDirect(key, 3));
        assertEquals(10, Counter.addPlain(key, 2));
        assertEquals(10, add(key, 0));
    }
}
