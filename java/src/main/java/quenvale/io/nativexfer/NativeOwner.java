package quenvale.io.nativexfer;

import java.lang.ref.Cleaner;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The object key of a Java object that owns a native object of the bridge, and the one delete
 * command of that object. The owner writes it with {@link #delete}; an owner collected without
 * one has it queued by a {@link Cleaner}, and the next batch that any thread runs ({@link
 * CommandBuffer#run}) sends it after its own commands. The Cleaner's thread itself never calls
 * the library: the delete goes out under the interpreter lock with a batch, so it never meets a
 * batch or a render half way. Either way the command is written once: a delete after an explicit
 * one, or a collection after it, writes nothing.
 *
 * <p>An owner is not collected while a command that names it waits in a buffer that has not run:
 * the buffer keeps the owner from its create (or connect) command, and every command that names
 * it as the object of a call or init, or passes it as an argument ({@link KeyedObject}), until it
 * runs. So a collected owner's delete never reaches the library before a command of another
 * buffer that still names the object. The owner must therefore be what the commands are given:
 * the classes that own a native object implement {@link KeyedObject} and pass themselves.
 */
public final class NativeOwner {
    private static final Cleaner CLEANER = Cleaner.create();
    /** Keys of owners collected without a delete, waiting for the next batch. */
    private static final ConcurrentLinkedQueue<Integer> collected = new ConcurrentLinkedQueue<>();
    /** The bytes of one delete command: its type byte and the object key. */
    private static final int DELETE_SIZE = 5;

    /** What the Cleaner runs: it must not hold the owner, only its key. */
    private static final class Release implements Runnable {
        private final int key;
        private final AtomicBoolean deleted = new AtomicBoolean();

        Release(int key) {
            this.key = key;
        }

        @Override
        public void run() {
            if (deleted.compareAndSet(false, true)) collected.add(key);
        }
    }

    private final Release release;
    private final Cleaner.Cleanable cleanable;

    /**
     * Takes the native object of {@code key}, whose create (or connect) command was just written
     * into {@code out}, for {@code owner} until a delete or collection. The buffer keeps the owner
     * until it has run, so that the delete of a collected owner never runs before its create;
     * later commands keep it the same way when they name it.
     */
    public NativeOwner(Object owner, int key, CommandBuffer out) {
        release = new Release(key);
        cleanable = CLEANER.register(owner, release);
        out.holdUntilRun(owner);
    }

    public int key() {
        return release.key;
    }

    /**
     * Writes the delete command unless one was written already. The caller keeps the owner
     * reachable during the call.
     */
    public void delete(CommandBuffer out) {
        if (!release.deleted.compareAndSet(false, true)) return;
        try {
            out.delete(release.key);
        } catch (RuntimeException e) {
            release.deleted.set(false);
            throw e;
        }
        // Unregisters the owner: the action finds the key deleted and queues nothing.
        cleanable.clean();
    }

    /**
     * Writes the queued deletes of collected owners into {@code out}, as many as its room takes;
     * the rest wait for a later batch.
     */
    static void writeCollected(CommandBuffer out) {
        while (out.remaining() >= DELETE_SIZE) {
            Integer key = collected.poll();
            if (key == null) return;
            out.delete(key);
        }
    }
}
