package quenvale.io.nativexfer;

import java.nio.BufferOverflowException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;

/**
 * A batch of commands for {@link NativeManager#dispatch}: a direct little-endian buffer and the
 * number of commands written into it. The command writers of the native classes
 * ({@code DispatchIndices.<Class>Methods}, written by the build from the native dispatch tables)
 * start each command and write its arguments through this class, so that the bytes sent are
 * those the native handler reads.
 *
 * <p>The buffer keeps every object its commands name reachable until it has run: the objects it
 * creates or connects ({@link NativeOwner}), the object of each call and init command, and the
 * objects passed as arguments ({@link #putKey}, {@link #putKeys}). An owner collected without a
 * delete has its delete sent by the next batch that any thread runs; so no batch that another
 * buffer runs first deletes an object that a command waiting here names. Commands name objects as
 * {@link KeyedObject}s for that reason, never as bare keys. The list of kept objects is emptied
 * by {@link #run} and reused: each object a command names takes one entry, none when it is the
 * object named just before, so that writing costs no allocation once the list has grown.
 *
 * <p>The buffer also knows the owners whose delete it holds ({@link NativeOwner#delete}): after a
 * run it tells each whether its delete ran, so that one its batch never reached can be written
 * again, or queued when the owner was collected meanwhile. A buffer that is {@link #clear}ed, or
 * collected, without running its commands tells the same of all its deletes: none ran.
 *
 * <p>A buffer is written and run by one thread at a time.
 */
public final class CommandBuffer {
    private final ByteBuffer in;
    private int count;
    /**
     * The objects that the commands waiting here name: none is collected, and has its delete sent
     * by another batch, before those commands have run. Cleared, not shrunk, by each run.
     */
    private final ArrayList<Object> held = new ArrayList<>();
    /**
     * The owners whose delete command waits here. Cleared, not shrunk, by each run; guarded by
     * itself, since the Cleaner's thread settles it when the buffer is collected.
     */
    private final ArrayList<NativeOwner> deletes = new ArrayList<>();
    /** The batch of collected deletes that the runs of this buffer send, made when first needed. */
    private ByteBuffer collectedBatch;

    public CommandBuffer(int capacity) {
        in = ByteBuffer.allocateDirect(capacity).order(ByteOrder.LITTLE_ENDIAN);
        NativeOwner.CLEANER.register(this, new UnsentDeletes(deletes));
    }

    /**
     * What the Cleaner runs for a buffer collected with deletes it never ran (dropped after a
     * BufferOverflowException, say): it settles them as not run, so that their owners write them
     * again or their collection queues them. It holds the list of deletes, never the buffer.
     */
    private record UnsentDeletes(ArrayList<NativeOwner> deletes) implements Runnable {
        @Override
        public void run() {
            settle(deletes, 0);
        }
    }

    /** Settles the deletes of a buffer: those written before its command {@code ran} ran. */
    private static void settle(ArrayList<NativeOwner> deletes, int ran) {
        synchronized (deletes) {
            for (NativeOwner owner : deletes) owner.settleDelete(owner.deleteCommand < ran);
            deletes.clear();
        }
    }

    /** A direct little-endian buffer for the replies of a batch. */
    public static ByteBuffer replyBuffer(int capacity) {
        return ByteBuffer.allocateDirect(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }

    /** The number of commands written since the last run. */
    public int count() {
        return count;
    }

    /** The bytes written since the last run. */
    public int size() {
        return in.position();
    }

    public CommandBuffer create(Class<?> javaClass, int objectKey) {
        in.put(NativeManager.CREATE).putInt(NativeManager.sRegisterClass(javaClass))
                .putInt(objectKey);
        count++;
        return this;
    }

    /**
     * Writes the delete of a key that no Java object owns; an owner writes its own with {@link
     * NativeOwner#delete}.
     */
    public CommandBuffer delete(int objectKey) {
        in.put(NativeManager.DELETE).putInt(objectKey);
        count++;
        return this;
    }

    /** Writes the delete of an owner's object, which the owner settles after the run. */
    void delete(NativeOwner owner) {
        if (in.remaining() < NativeOwner.DELETE_SIZE) throw new BufferOverflowException();
        synchronized (deletes) {
            deletes.add(owner);
            owner.deleteCommand = count;
        }
        delete(owner.key());
    }

    /** Starts the init command of an object, which the buffer keeps until it has run. */
    public CommandBuffer init(KeyedObject object) {
        in.put(NativeManager.INIT).putInt(keyOf(object));
        count++;
        return this;
    }

    /**
     * Starts a call of a method that {@code declaring} declares on {@code object}, which the
     * buffer keeps until it has run; the arguments follow.
     */
    public CommandBuffer call(Class<?> declaring, KeyedObject object, int method) {
        in.put(NativeManager.CALL).putInt(NativeManager.sRegisterClass(declaring))
                .putInt(keyOf(object)).putInt(method);
        count++;
        return this;
    }

    /**
     * Connects a native object that the library handed back with object key 0 (its reply record's
     * class key and address) to the object key Java gives it.
     */
    public CommandBuffer connectPeers(int classKey, int objectKey, long address) {
        in.put(NativeManager.CONNECT_PEERS).putInt(classKey).putInt(objectKey).putLong(address);
        count++;
        return this;
    }

    /** Starts a call of a static method; its arguments follow. */
    public CommandBuffer callStatic(Class<?> javaClass, int method) {
        in.put(NativeManager.CALL_STATIC).putInt(NativeManager.sRegisterClass(javaClass))
                .putInt(method);
        count++;
        return this;
    }

    public void putBool(boolean value) {
        in.put((byte) (value ? 1 : 0));
    }

    public void putByte(byte value) {
        in.put(value);
    }

    public void putShort(short value) {
        in.putShort(value);
    }

    public void putChar(char value) {
        in.putChar(value);
    }

    public void putInt(int value) {
        in.putInt(value);
    }

    public void putLong(long value) {
        in.putLong(value);
    }

    public void putFloat(float value) {
        in.putFloat(value);
    }

    public void putDouble(double value) {
        in.putDouble(value);
    }

    /** A count of UTF-16 units, then the units. */
    public void putString(String text) {
        in.putInt(text.length());
        for (int i = 0; i < text.length(); i++) in.putChar(text.charAt(i));
    }

    /** Exactly {@code length} values: a fixed array of the wire (a colour, a point, a matrix). */
    public void putFloats(float[] values, int length) {
        checkLength(values.length, length);
        for (float value : values) in.putFloat(value);
    }

    public void putDoubles(double[] values, int length) {
        checkLength(values.length, length);
        for (double value : values) in.putDouble(value);
    }

    public void putInts(int[] values, int length) {
        checkLength(values.length, length);
        for (int value : values) in.putInt(value);
    }

    public void putBytes(byte[] values, int length) {
        checkLength(values.length, length);
        in.put(values);
    }

    /**
     * The bytes as they are, without a count: a payload that ends itself, such as the geometry
     * stream of an init command.
     */
    public void putBytes(byte[] bytes) {
        in.put(bytes);
    }

    /** A count, then the bytes. */
    public void putByteArray(byte[] bytes) {
        in.putInt(bytes.length);
        in.put(bytes);
    }

    /** A count, then the values. */
    public void putIntArray(int[] values) {
        in.putInt(values.length);
        for (int value : values) in.putInt(value);
    }

    /**
     * The key of an object argument (0 for null), which the buffer keeps until the command has
     * run.
     */
    public void putKey(KeyedObject object) {
        in.putInt(keyOf(object));
    }

    /**
     * A count, then the keys of the objects (0 for a null element), which the buffer keeps until
     * the command has run.
     */
    public void putKeys(KeyedObject[] objects) {
        in.putInt(objects.length);
        for (KeyedObject object : objects) in.putInt(keyOf(object));
    }

    /** The key of an object a command names (0 for null); keeps the object until the run. */
    private int keyOf(KeyedObject object) {
        if (object == null) return 0;
        holdUntilRun(object);
        return object.key();
    }

    /**
     * Keeps {@code owner} reachable until the commands written so far have run. An object named by
     * consecutive commands (a run of calls on one object) takes one entry.
     */
    void holdUntilRun(Object owner) {
        int last = held.size() - 1;
        if (last < 0 || held.get(last) != owner) held.add(owner);
    }

    /**
     * Sends the deletes of objects collected without one ({@link NativeOwner}) in batches of their
     * own, then runs the commands written so far; replies from the start of {@code reply}, then
     * empties the buffer and lets go of the objects its commands named. A failing command raises
     * its exception, and the commands after it do not run; the buffer is emptied all the same. A
     * failing batch of collected deletes raises its error before any command of the buffer runs.
     * Either way, the deletes that did not run are sent again later: the collected ones by a later
     * run, the explicit ones written here when their owner writes them again or is collected.
     *
     * <p>A command that a plain {@link NativeManager#dispatch} of this thread left pending (a
     * partial last command) refuses the run with an IllegalStateException that names it, before
     * anything is sent: the buffer keeps its commands, and may run once a dispatch of this thread
     * has completed that command. Neither the command nor the buffer's commands are taken for the
     * other's.
     *
     * <p>The library reads a command buffer up to its capacity, so the batch is handed over as a
     * view of exactly the bytes written: a command whose payload is cut short fails there instead
     * of reading on into what earlier batches left behind.
     */
    public void run(ByteBuffer reply) {
        int ran = 0;
        boolean refused = false;
        try {
            if (NativeOwner.anyCollected()) NativeOwner.sendCollected(collectedBatch());
            try {
                NativeManager.dispatch(in.slice(0, in.position()), reply, count, false,
                        NativeManager.NO_CONTINUATION, 0);
                ran = count;
            } catch (Throwable e) {
                // The library raises java.lang.Exception too, which dispatch does not declare.
                ran = NativeManager.commandsRun();
                throw e;
            }
        } catch (IllegalStateException e) {
            // The batches of a run leave nothing pending, so a command pending now is one that
            // refused the first of them before anything ran.
            refused = NativeManager.pendingCommand() != null;
            throw e;
        } finally {
            if (!refused) empty(ran);
        }
    }

    /**
     * Discards the commands written since the last run without running them, as after a
     * BufferOverflowException: the deletes among them count as not run (their owners write them
     * again, and their collection queues them), and the objects they named are let go.
     */
    public void clear() {
        empty(0);
    }

    /** Empties the buffer, of whose commands those before command {@code ran} ran. */
    private void empty(int ran) {
        settle(deletes, ran);
        in.clear();
        count = 0;
        held.clear();
    }

    private ByteBuffer collectedBatch() {
        if (collectedBatch == null) {
            collectedBatch = ByteBuffer.allocateDirect(
                    NativeOwner.DELETES_PER_BATCH * NativeOwner.DELETE_SIZE)
                    .order(ByteOrder.LITTLE_ENDIAN);
        }
        return collectedBatch;
    }

    public static String readString(ByteBuffer reply) {
        char[] units = new char[reply.getInt()];
        for (int i = 0; i < units.length; i++) units[i] = reply.getChar();
        return new String(units);
    }

    public static float[] readFloats(ByteBuffer reply, int length) {
        float[] values = new float[length];
        for (int i = 0; i < length; i++) values[i] = reply.getFloat();
        return values;
    }

    public static double[] readDoubles(ByteBuffer reply, int length) {
        double[] values = new double[length];
        for (int i = 0; i < length; i++) values[i] = reply.getDouble();
        return values;
    }

    public static byte[] readBytes(ByteBuffer reply, int length) {
        byte[] values = new byte[length];
        reply.get(values);
        return values;
    }

    public static int[] readInts(ByteBuffer reply, int length) {
        int[] values = new int[length];
        for (int i = 0; i < length; i++) values[i] = reply.getInt();
        return values;
    }

    public static byte[] readByteArray(ByteBuffer reply) {
        byte[] bytes = new byte[reply.getInt()];
        reply.get(bytes);
        return bytes;
    }

    public static int[] readIntArray(ByteBuffer reply) {
        return readInts(reply, reply.getInt());
    }

    /**
     * Refuses the values of an optional group (a matrix and its inverse) given in part: all of
     * them are null (the group is absent) or none.
     */
    public static void checkAllOrNone(Object... values) {
        int nulls = 0;
        for (Object value : values) {
            if (value == null) nulls++;
        }
        if (nulls != 0 && nulls != values.length) {
            throw new IllegalArgumentException(
                    (values.length - nulls) + " of " + values.length + " values given where the"
                            + " command takes all or none");
        }
    }

    /** Refuses an array of another length than the command's fixed array. */
    public static void checkLength(int given, int length) {
        if (given != length) {
            throw new IllegalArgumentException(
                    "An array of " + given + " values where the command takes " + length);
        }
    }
}
