package vandrile;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.function.Predicate;
import vandrile.core.LeakAccount;
import vandrile.core.NativeAllocations;

/**
 * One seeded call sequence and its model. The pool holds what the sequence made or was handed
 * ({@link Obj}), each with its life as the model knows it: {@code LIVE} (a call on it completes),
 * {@code STALE} (its owner freed it: a call raises IllegalStateException) or {@code UNSURE} (either
 * is right). A set Java made keeps its X and P as written, its parent and what it holds, so that
 * reads through it, its clones, its children and its holders are checked. The operations live in
 * {@link SequenceOps}; this class keeps the pool, the trace and the rule of outcomes.
 */
final class CallSequences implements LeakAccount.Sequence {
    enum Life { LIVE, UNSURE, STALE }

    enum Kind {
        SET,
        GRID,
        CELL,
        TOUGH_DOC,
        TETRAD_DOC,
        WALK,
        EXTRA,
        CONNECTION,
        MODULE,
        REACT,
        LIST,
        RESMOD,
        FACE,
        /** An object of another class with natives (a value, a topology walk's handle). */
        NATIVE
    }

    /** A call of the sequence. */
    interface Call {
        void run() throws Throwable;
    }

    /** What an object of the pool is, as far as the model knows. */
    static final class Obj {
        final int number;
        final Kind kind;
        final Object ref;
        Life life = Life.LIVE;
        /** The object whose free or edit ends this one (null: Java owns it). */
        Obj owner;
        /** Whether the Java object frees the native one (create, clone, jniCreate, jniInit). */
        boolean javaOwned;
        /** A set's X and P as written through this object (null: not known). */
        Double x;
        Double p;
        /** A set's parent when it is a set of the pool the model knows; see parentKnown. */
        Obj parent;
        boolean parentKnown = true;
        /** A set read from a holder or a list: it may be a set of the pool under another object. */
        boolean mayAlias;
        /** A set whose attributes the model knows: Java made it (create, clone of such a set). */
        boolean known;
        /** A cell's (or a cell view's set's) identity: its grid's identity and its id. */
        String cellKey;
        /**
         * Whether the set was a parent, a template or read from a holder (a parent chain may
         * reach it through objects the model does not follow).
         */
        boolean usedAsParent;
        /**
         * A reservoir model's native model (for a document: its present one). Every view of one
         * document's model shares it, so that faces one of them adds or removes reach the
         * others: their faces and walks, and what their round trips compare.
         */
        NativeModel model;
        /**
         * A module's or extra cell's identity: views of one document's object share it; a
         * document's own is renewed when it lets go of what it read.
         */
        Object same;
        /** What the set holds under "inner" and as its material (a known set, or null). */
        Obj inner;
        Obj material;
        /**
         * The modules a TOUGHREACT model's object may be a view of once it was given to a module
         * (setT2React): the one it was read through and each it was given to. It shares its
         * handle with what was read through the one that holds the model.
         */
        final List<Obj> holders = new ArrayList<>();
        /**
         * A set another thread's sequence uses too (the two-thread mode's shared parent, or a view
         * of it): no operation but parentShared picks it, so that no thread changes it.
         */
        boolean frozen;
        /** A grid's identity: views of one document's grid share it; an edit renews it. */
        Object grid;
        /** A document's grid identity, renewed when the document lets its grid go. */
        Object docGrid;

        Obj(int number, Kind kind, Object ref) {
            this.number = number;
            this.kind = kind;
            this.ref = ref;
        }

        @Override
        public String toString() {
            return kind.name().toLowerCase() + "#" + number;
        }
    }

    /** One native reservoir model, which several objects of the pool may stand for. */
    static final class NativeModel {
        /**
         * Whether Java added or removed faces: its object-file round trip compares less
         * (docs/testing.md, "Stored round trips").
         */
        boolean reshaped;
    }

    final long seed;
    final Random random;
    final String testData;
    final boolean printCalls;
    /** Operations left out of the table (their names, as SequenceOps gives them). */
    final java.util.Set<String> without;
    final List<Obj> pool = new ArrayList<>();
    private final List<String> trace = new ArrayList<>();
    private int made;

    CallSequences(long seed, String testData, boolean printCalls, java.util.Set<String> without) {
        this.seed = seed;
        this.without = without;
        this.random = new Random(seed);
        this.testData = testData;
        this.printCalls = printCalls;
    }

    /**
     * Runs length operations, then frees what Java owns, the pool in random order, and balances
     * the leak account (when kept). With balanceEvery above 0 it also frees everything and
     * balances after each balanceEvery operations, to narrow a leak down.
     */
    @Override
    public void run(int length) {
        for (SequenceRoundTrips.Shared given : shared) {
            Obj o = add(Kind.SET, given.set(), null, false);
            o.known = true;
            o.x = given.x();
            o.p = given.p();
            o.usedAsParent = true;
        }
        SequenceOps ops = new SequenceOps(this);
        leaks = account == null ? null
                                : new LeakAccount("seed " + seed, account,
                                        NativeAllocations::blocksSince, leakMargin);
        boolean done = false;
        try {
            for (int i = 0; i < length; ++i) {
                ops.step();
                if (balanceEvery > 0 && (i + 1) % balanceEvery == 0 && i + 1 < length) {
                    ops.freeAll();
                    balance();
                }
            }
            done = true;
        } finally {
            ops.freeAll();
        }
        if (done) balance();
    }

    /** Sets the sequence shares with another thread's (none on one thread). */
    List<SequenceRoundTrips.Shared> shared = List.of();
    /** The leak account: the calling thread's live native bytes (null: none is kept). */
    java.util.function.LongSupplier account;
    /** The bytes a balance may be over the last one (caches the library keeps warm). */
    long leakMargin;
    /** Operations between balances inside a seed (0: a balance at the end only). */
    int balanceEvery;
    /** Whether a failed balance writes where the blocks were allocated (the seed's second run). */
    boolean showLeaks;
    /** The balances of the account (null: none is kept). */
    private LeakAccount leaks;

    /** An operation of the table is about to run. */
    void ran(String operation) {
        if (leaks != null) leaks.ran(operation);
    }

    /**
     * After everything the sequence made was freed: the account is back where the last balance
     * left it, within the margin, or the seed fails naming the operations since.
     */
    void balance() {
        if (leaks == null) return;
        long grown = leaks.balance(showLeaks);
        if (printCalls) System.err.printf("  balance: %d bytes%n", grown);
        trace.add("-- balanced (" + grown + " bytes) --");
    }

    @Override
    public String report(Throwable failure) {
        StringBuilder text = new StringBuilder("seed " + seed + " failed: " + failure + "\n");
        for (StackTraceElement frame : failure.getStackTrace()) {
            if (!frame.getClassName().startsWith("vandrile.")) continue;
            text.append("    at ").append(frame).append('\n');
        }
        int from = Math.max(0, trace.size() - 80);
        text.append("  the calls (the last ")
                .append(trace.size() - from)
                .append(" of ")
                .append(trace.size())
                .append("):\n");
        for (String line : trace.subList(from, trace.size()))
            text.append("    ").append(line).append('\n');
        return text.toString();
    }

    Obj add(Kind kind, Object ref, Obj owner, boolean javaOwned) {
        Obj o = new Obj(++made, kind, ref);
        o.owner = owner;
        if (owner != null) o.life = owner.life;
        o.javaOwned = javaOwned;
        if (kind == Kind.RESMOD) o.model = new NativeModel();
        // A view of the shared set shares its handle (a view of what a Java object owns).
        for (SequenceRoundTrips.Shared given : shared)
            if (ref instanceof vandrile.legacy.nmt.AttributeSet set
                    && set.d_peerObj == given.set().d_peerObj)
                o.frozen = true;
        pool.add(o);
        if (!trace.isEmpty()) {
            trace.set(trace.size() - 1, trace.get(trace.size() - 1) + " => " + o);
            if (printCalls) System.err.println("    => " + o);
        }
        return o;
    }

    /** A document's present model, as a view of it is added to the pool. */
    static NativeModel modelOf(Obj doc) {
        if (doc.model == null) doc.model = new NativeModel();
        return doc.model;
    }

    /**
     * Java added or removed faces of a model: its native model is reshaped, and the faces and
     * the walks' entities and iterators of every object of the pool that stands for it may be
     * gone.
     */
    void reshaped(Obj m) {
        m.model.reshaped = true;
        for (Obj o : pool) {
            if (o.owner == null || o.owner.kind != Kind.RESMOD || o.owner.model != m.model) continue;
            if ((o.kind == Kind.FACE || SequenceNatives.isHandle(o)) && o.life != Life.STALE)
                o.life = Life.UNSURE;
        }
    }

    /** A random object of the kind (stale ones too), or null. */
    Obj pick(Kind kind) {
        return pick(o -> o.kind == kind);
    }

    Obj pick(Predicate<Obj> which) {
        List<Obj> found = new ArrayList<>();
        for (Obj o : pool)
            if (!o.frozen && which.test(o)) found.add(o);
        return found.isEmpty() ? null : found.get(random.nextInt(found.size()));
    }

    /** A random object of the kind, mostly a live one. */
    Obj pickMostlyLive(Kind kind) {
        if (random.nextInt(8) != 0) {
            Obj live = pick(o -> o.kind == kind && o.life == Life.LIVE);
            if (live != null) return live;
        }
        return pick(kind);
    }

    /** The worst life of the objects a call is made on (null ones ignored). */
    static Life lifeOf(Obj... objects) {
        Life life = Life.LIVE;
        for (Obj o : objects)
            if (o != null && o.life.ordinal() > life.ordinal()) life = o.life;
        return life;
    }

    /**
     * An argument's life for the call's outcome: a stale argument may be refused as stale or,
     * where the call need not resolve it, ignored.
     */
    static Life argLife(Obj... objects) {
        Life life = lifeOf(objects);
        return life == Life.STALE ? Life.UNSURE : life;
    }

    static Life combine(Life a, Life b) {
        return a.ordinal() >= b.ordinal() ? a : b;
    }

    /**
     * Runs the call and checks its outcome against the life of what it was made on: LIVE
     * completes, STALE raises IllegalStateException (or NullPointerException for an object its
     * own Java object destroyed), UNSURE does either; any of the refusals
     * listed is allowed as well. True when the call completed.
     */
    @SafeVarargs
    final boolean call(String text, Life life, Call call, Class<? extends Throwable>... refusals) {
        trace.add(text + "  [" + life.name().toLowerCase() + "]");
        if (printCalls) {
            System.err.println("  " + text);
            System.err.flush();
        }
        Throwable thrown = null;
        try {
            call.run();
        } catch (AssertionError e) {
            throw e;
        } catch (Throwable e) {
            thrown = e;
        }
        if (thrown == null) {
            if (life == Life.STALE)
                throw new AssertionError(text + ": completed on a stale object");
            return true;
        }
        for (Class<? extends Throwable> refused : refusals)
            if (refused.isInstance(thrown)) return note(thrown);
        // A stale object raises IllegalStateException; one its own Java object destroyed holds no
        // handle any more, which a static native refuses as a wrapper of none.
        if ((thrown instanceof IllegalStateException || thrown instanceof NullPointerException)
                && life != Life.LIVE)
            return note(thrown);
        throw new AssertionError(text + ": " + thrown, thrown);
    }

    private boolean note(Throwable thrown) {
        trace.set(trace.size() - 1,
                trace.get(trace.size() - 1) + " -> " + thrown.getClass().getSimpleName());
        return false;
    }

    /** A check of a read: a mismatch fails the seed. */
    static void expect(boolean holds, String what) {
        if (!holds) throw new AssertionError(what);
    }

    static void expectX(Double expected, double read, String what) {
        if (expected != null && expected.doubleValue() != read)
            throw new AssertionError(what + ": read " + read + ", the model says " + expected);
    }

    /** Marks o and what it owns (transitively) at least as bad as life. */
    void end(Obj o, Life life) {
        List<Obj> reached = new ArrayList<>();
        reached.add(o);
        for (int i = 0; i < reached.size(); ++i) {
            Obj at = reached.get(i);
            // A set read from a holder or list is a view of whichever object owns the set.
            at.life = combine(at.life, at.mayAlias ? combine(Life.LIVE, Life.UNSURE) : life);
            for (Obj other : pool)
                if (other.owner == at && !reached.contains(other)) reached.add(other);
        }
        forget(reached, life);
    }

    /**
     * o's own Java object freed it: what it owned went (stale), and the object holds no handle any
     * more, so that a call on it either is refused or answers as on an object of none.
     */
    void freed(Obj o) {
        end(o, Life.STALE);
        o.life = Life.UNSURE;
        o.javaOwned = false;
    }

    /** What o owns, not o itself. */
    void endOwned(Obj o, Life life) {
        Life kept = o.life;
        end(o, life);
        o.life = kept;
    }

    /**
     * Sets of the pool that held, or had as parent, what went: the model no longer knows or cuts.
     */
    private void forget(List<Obj> gone, Life life) {
        for (Obj o : pool) {
            if (o.parent != null && gone.contains(o.parent)) {
                if (life == Life.STALE)
                    o.parent = null;
                else
                    o.parentKnown = false;
            }
            if (o.inner != null && gone.contains(o.inner)) o.inner = null;
            if (o.material != null && gone.contains(o.material)) o.material = null;
        }
    }

    /** The P a set reads through its known parents (null: not known). */
    static Double expectedP(Obj set) {
        for (Obj at = set; at != null; at = at.parent) {
            if (at.life != Life.LIVE || !at.known || at.mayAlias) return null;
            if (at.p != null) return at.p;
            if (!at.parentKnown) return null;
        }
        return 0.0;
    }

    /** Whether set's chain of parents is made of sets Java owns whose parents are known. */
    static boolean knownChain(Obj set) {
        for (Obj at = set; at != null; at = at.parent)
            if (at.life != Life.LIVE || !at.known || !at.javaOwned || !at.parentKnown
                    || at.mayAlias)
                return false;
        return true;
    }

    static boolean inChain(Obj chain, Obj o) {
        for (Obj at = chain; at != null; at = at.parent)
            if (at == o) return true;
        return false;
    }

    /**
     * Drops stale objects Java does not own once the pool is large, so that picks find live ones.
     */
    void prune() {
        if (pool.size() < 160) return;
        pool.removeIf(o
                -> o.life == Life.STALE && (!o.javaOwned || o.kind == Kind.SET)
                        && o.kind != Kind.FACE && o.kind != Kind.WALK && random.nextBoolean());
    }
}
