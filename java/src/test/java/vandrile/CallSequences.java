package vandrile;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.function.Predicate;

/**
 * One seeded call sequence and its model. The pool holds what the sequence made or was handed
 * ({@link Obj}), each with its life as the model knows it: {@code LIVE} (a call on it completes),
 * {@code STALE} (its owner freed it: a call raises IllegalStateException) or {@code UNSURE} (either
 * is right). A set Java made keeps its X and P as written, its parent and what it holds, so that
 * reads through it, its clones, its children and its holders are checked. The operations live in
 * {@link SequenceOps}; this class keeps the pool, the trace and the rule of outcomes.
 */
final class CallSequences {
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

    /** Runs length operations, then frees what Java owns, the pool in random order. */
    void run(int length) {
        SequenceOps ops = new SequenceOps(this);
        try {
            for (int i = 0; i < length; ++i) ops.step();
        } finally {
            ops.freeAll();
        }
    }

    String report(Throwable failure) {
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
        pool.add(o);
        if (!trace.isEmpty()) {
            trace.set(trace.size() - 1, trace.get(trace.size() - 1) + " => " + o);
            if (printCalls) System.err.println("    => " + o);
        }
        return o;
    }

    /** A random object of the kind (stale ones too), or null. */
    Obj pick(Kind kind) {
        return pick(o -> o.kind == kind);
    }

    Obj pick(Predicate<Obj> which) {
        List<Obj> found = new ArrayList<>();
        for (Obj o : pool)
            if (which.test(o)) found.add(o);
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
