package quenvale.io.nativexfer;

import java.lang.ref.Cleaner;
import java.nio.ByteBuffer;
import java.util.HashSet;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The object key of a Java object that owns a native object of the bridge, and the delete command
 * of that object. The owner writes it with {@link #delete}; an owner collected without one has it
 * queued by a {@link Cleaner}, and the next batch that any thread runs ({@link CommandBuffer#run})
 * sends the queued deletes ahead of its own commands, in batches of their own. The Cleaner's
 * thread itself never calls the library: the deletes go out under the interpreter lock with a
 * batch, so they never meet a batch or a render half way.
 *
 * <p>A delete leaves the queue, or counts as done, only once it has run. A batch of collected
 * deletes that fails puts those that did not run back in the queue. An explicit delete is written
 * once: a second one, or a collection, writes or queues nothing while it waits in a buffer. When
 * its buffer's batch fails before it, or the buffer is cleared or collected without running it,
 * it did not run: the owner may write it again, and a collection queues it (at once, when the
 * owner was collected while it waited).
 *
 * <p>An owner is not collected while a command that names it waits in a buffer that has not run:
 * the buffer keeps the owner from its create (or connect) command, and every command that names
 * it as the object of a call or init, or passes it as an argument ({@link KeyedObject}), until it
 * runs. So a collected owner's delete never reaches the library before a command of another
 * buffer that still names the object, and the collected deletes may go ahead of the commands of
 * the batch that sends them. The owner must therefore be what the commands are given: the classes
 * that own a native object implement {@link KeyedObject} and pass themselves.
 *
 * <p>Each run sends at most {@link #DELETES_PER_RUN} collected deletes, whatever the size of its
 * buffer, so that a burst of collections drains in a few runs while no run takes on an unbounded
 * share of the work.
 */
public final class NativeOwner {
    /** Queues the deletes of collected owners; settles those of collected buffers. */
    static final Cleaner CLEANER = Cleaner.create();
    /** Keys of owners collected without a delete that ran, waiting for the next batch. */
    private static final ConcurrentLinkedQueue<Integer> collected = new ConcurrentLinkedQueue<>();
    /** The bytes of one delete command: its type byte and the object key. */
    static final int DELETE_SIZE = 5;
    /** The collected deletes of one batch of their own. */
    static final int DELETES_PER_BATCH = 4096;
    /** The collected deletes one run sends at most. */
    static final int DELETES_PER_RUN = 16 * DELETES_PER_BATCH;

    /** No delete written or queued. */
    private static final int LIVE = 0;
    /** The delete waits in a buffer that has not run. */
    private static final int WRITTEN = 1;
    /** The delete waits in a buffer that has not run, and the owner was collected meanwhile. */
    private static final int WRITTEN_COLLECTED = 2;
    /** The delete ran, or waits in the queue of collected deletes. */
    private static final int DONE = 3;

    /** What the Cleaner runs: it must not hold the owner, only its key. */
    private static final class Release implements Runnable {
        private final int key;
        private final AtomicInteger state = new AtomicInteger(LIVE);

        Release(int key) {
            this.key = key;
        }

        @Override
        public void run() {
            while (true) {
                int now = state.get();
                if (now == LIVE) {
                    if (state.compareAndSet(LIVE, DONE)) {
                        collected.add(key);
                        return;
                    }
                } else if (now == WRITTEN) {
                    // The buffer that holds the delete settles it when it has run.
                    if (state.compareAndSet(WRITTEN, WRITTEN_COLLECTED)) return;
                } else {
                    return;
                }
            }
        }
    }

    private final Release release;
    private final Cleaner.Cleanable cleanable;
    /**
     * The index of the delete command in the buffer that holds it, while the delete is written and
     * not settled: one buffer at a time holds it.
     */
    int deleteCommand;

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
     * Writes the delete command unless one was written already and has run or still waits. The
     * caller keeps the owner reachable during the call.
     */
    public void delete(CommandBuffer out) {
        if (!release.state.compareAndSet(LIVE, WRITTEN)) return;
        try {
            out.delete(this);
        } catch (RuntimeException | Error e) {
            release.state.set(LIVE);
            throw e;
        }
    }

    /**
     * Settles the delete written into a buffer whose batch has run or failed, or that was cleared
     * or collected without running: {@code ran} tells whether the command ran.
     */
    void settleDelete(boolean ran) {
        if (ran) {
            release.state.set(DONE);
            // Unregisters the owner: the action finds the delete done and queues nothing.
            cleanable.clean();
        } else if (!release.state.compareAndSet(WRITTEN, LIVE)) {
            // Collected while the delete waited: only the queue can send it now.
            release.state.set(DONE);
            collected.add(release.key);
        }
    }

    /** Whether deletes of collected owners wait to be sent. */
    static boolean anyCollected() {
        return !collected.isEmpty();
    }

    /** The keys whose deletes wait in the queue of collected owners, for the tests. */
    static Set<Integer> collectedKeys() {
        return new HashSet<>(collected);
    }

    /**
     * Sends the queued deletes of collected owners, at most {@link #DELETES_PER_RUN}, in batches of
     * their own written into {@code batch}, a direct buffer of {@link #DELETES_PER_BATCH} deletes.
     * A batch that fails puts the deletes that did not run back in the queue and raises its error.
     */
    static void sendCollected(ByteBuffer batch) {
        for (int sent = 0; sent < DELETES_PER_RUN; ) {
            batch.clear();
            int count = 0;
            Integer key;
            while (count < DELETES_PER_BATCH && (key = collected.poll()) != null) {
                batch.put(NativeManager.DELETE).putInt(key);
                count++;
            }
            if (count == 0) return;
            try {
                NativeManager.dispatch(batch.slice(0, batch.position()), null, count, false,
                        NativeManager.NO_CONTINUATION, 0);
            } catch (Throwable e) {
                // The library raises java.lang.Exception too, which dispatch does not declare.
                for (int i = NativeManager.commandsRun(); i < count; i++) {
                    collected.add(batch.getInt(i * DELETE_SIZE + 1));
                }
                throw e;
            }
            sent += count;
            if (count < DELETES_PER_BATCH) return;
        }
    }
}
