package vandrile;

import static vandrile.CallSequences.Kind.CELL;
import static vandrile.CallSequences.Kind.FACE;
import static vandrile.CallSequences.Kind.NATIVE;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.Life.STALE;
import static vandrile.CallSequences.Life.UNSURE;
import static vandrile.CallSequences.argLife;
import static vandrile.CallSequences.combine;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.Set;
import vandrile.CallSequences.Life;
import vandrile.CallSequences.Obj;
import vandrile.legacy.grid.CellXYZ;
import vandrile.legacy.grid.ConnectionEx;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The natives of every class, called through reflection with arguments drawn from the pool (live,
 * stale, of another owner) and from edge values, and the objects they answer added to the pool as
 * what they are: a set or value read from a holder is a view that may go with it, an entity of a
 * topology walk has a handle of its own. The natives that make, free, give or move objects are the
 * other operations' ({@link #STRUCTURAL}); these calls check the life rule (a call on a live
 * object with live arguments in range completes, a stale one raises IllegalStateException) and
 * leave the rest to the sanitizer. Every call is counted in {@link SequenceCoverage}.
 */
final class SequenceNatives {
    private final CallSequences s;
    private final Random r;

    static final Class<IllegalArgumentException> IAE = IllegalArgumentException.class;
    static final Class<IndexOutOfBoundsException> OUT = IndexOutOfBoundsException.class;
    static final Class<NullPointerException> NPE = NullPointerException.class;

    /**
     * Natives these calls leave to the operations that follow what they do to the model: makes,
     * frees, gifts, moves, edits of a grid, model or list, and the natives with arguments of their
     * own kind (files, documents, listeners, buffers). Names alone: every overload.
     */
    static final Set<String> STRUCTURAL = Set.of("create", "delete", "destroy", "jniInit",
            "jniDelete", "jniCreate", "jniDestroy", "AttributeSet.setParent",
            "AttributeSet.cloneAttributes", "AttributeSet.beginMod", "AttributeSet.endMod",
            "AttributeSet.addAttribute(AttributeSet)", "ToughConstants.setMaterial",
            "GridRect.jniMoveGridline", "GridRect.jniInsertGridline", "GridRect.jniDeleteGridline",
            "GridRect.getCellIterator", "GridShiftZ.setThickness", "GridShiftZ.setTop",
            "Cell.setAttributes", "ExtraCell.setAttributes", "ExtraCell.addConnection",
            "ExtraCell.removeAllConnections", "ExtraCell.setId", "ConnectionEx.init",
            "AbstractEOS.getT2React", "AbstractEOS.createT2React", "AbstractEOS.setT2React",
            "AbstractEOS.setCompBCAttr", "AbstractEOS.initAllVars", "T2React.createAddMechs",
            "T2React.removeAddMechs", "T2React.setMapEntry", "T2React.removeMapEntry",
            "T2React.getZones", "T2React.getChemComps", "T2React.getAddMechs",
            "T2React.writeChemicalFile", "T2React.writeSoluteFile", "AttrVector.add",
            "AttrVector.remove", "MaterialIterator.next", "MaterialIterator.hasNext",
            "CellIterator.next", "CellIterator.hasNext", "CellIterator.release",
            "ResMod.addFace", "ResMod.removeFace", "ValueContour3D.readFile",
            "VandrileDoc", "ToughDoc", "TetradDoc", "NativeLibrary", "HYDRATE.setPolyFuncParam");

    /**
     * Natives the application's classes declare that the library leaves unbound (a call raises
     * UnsatisfiedLinkError; NativeTablesTest keeps the list).
     */
    static final Set<String> UNBOUND = Set.of("T2VOC.getCompWellAttr", "T2VOC.setCompWellAttr",
            "T2VOC.isCompWellDefined", "T2VOC.removeCompWell", "TMVOC.getDiffuseFactor",
            "TMVOC.setDiffuseFactor", "TMVOC.getStateVar", "TMVOC.isStateVarDefined",
            "TMVOC.removeStateVar", "TMVOC.setStateVar");

    /** Whether the method (as the class of its object declares it) is left unbound. */
    static boolean unbound(Method m) {
        return UNBOUND.contains(m.getDeclaringClass().getSimpleName() + "." + m.getName());
    }

    /** Attribute names the model does not follow (X, P and inner are its own). */
    private static final String[] FREE_NAMES = {"Y", "I", "S", "name"};
    private static final String[] ANY_NAMES = {"X", "P", "inner", "Y", "I", "S", "name", ""};

    private static List<Method> generic;

    SequenceNatives(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
        next = (int) Math.floorMod(sequence.seed * STRIDE, (long) generic().size());
    }

    private static boolean structural(Method m) {
        String owner = m.getDeclaringClass().getSimpleName();
        String name = m.getName();
        if (STRUCTURAL.contains(name) || STRUCTURAL.contains(owner)
                || STRUCTURAL.contains(owner + "." + name))
            return true;
        Class<?>[] types = m.getParameterTypes();
        if (owner.equals("AttributeSet") && name.equals("addAttribute")
                && types[1] == AttributeSet.class)
            return true;
        return UNBOUND.contains(owner + "." + name) || Modifier.isPrivate(m.getModifiers());
    }

    /** The natives these calls draw from, each overload once. */
    static synchronized List<Method> generic() {
        if (generic != null) return generic;
        List<Method> found = new ArrayList<>();
        for (Class<?> c : SequenceCoverage.classes())
            for (Method m : c.getDeclaredMethods())
                if (Modifier.isNative(m.getModifiers()) && !structural(m)) found.add(m);
        found.sort((a, b) -> a.toString().compareTo(b.toString()));
        java.util.Collections.shuffle(found, new Random(123));
        generic = found;
        return generic;
    }

    // The pool's objects of any class ----------------------------------------------------

    /** A random object of the pool whose Java object is of the type, mostly a live one. */
    Obj pickOf(Class<?> type) {
        if (r.nextInt(8) != 0) {
            Obj live = s.pick(o -> type.isInstance(o.ref) && o.life == LIVE);
            if (live != null) return live;
        }
        return s.pick(o -> type.isInstance(o.ref));
    }

    /**
     * A new module or value of the class (a module of any class for the natives they share), for
     * a native whose class the pool has no object of; null for other classes.
     */
    private Obj make(Class<?> type) {
        Class<?> made = type;
        if (type == vandrile.legacy.eos.AbstractEOS.class)
            made = SequenceOpsModules.MODULES[r.nextInt(SequenceOpsModules.MODULES.length)];
        boolean module = vandrile.legacy.eos.AbstractEOS.class.isAssignableFrom(made);
        if (!module && !java.util.Arrays.asList(SequenceOpsValues.VALUES).contains(made))
            return null;
        Object[] object = new Object[1];
        Class<?> c = made;
        s.call("new " + made.getSimpleName(), LIVE, () -> {
            object[0] = c.getConstructor().newInstance();
            invokeNamed(object[0], "create");
        });
        return s.add(module ? CallSequences.Kind.MODULE : NATIVE, object[0], null, true);
    }

    /** Whether the object is a handle of a topology walk (an entity or an iterator). */
    static boolean isHandle(Obj o) {
        return o.kind == NATIVE && o.ref.getClass().getPackageName().equals("quenvale.nmt")
                && !o.ref.getClass().getSimpleName().equals("NmtModel");
    }

    /**
     * Frees the handles of the topology walks first (their models may go before them): a handle
     * is its Java object's to free, whatever became of its entity.
     */
    static void freeHandles(CallSequences s) {
        for (Obj o : new ArrayList<>(s.pool))
            if (isHandle(o) && o.javaOwned) {
                s.call(o + " freed at the end", UNSURE, () -> invokeNamed(o.ref, "jniDelete"));
                o.javaOwned = false;
            }
    }

    /** The call by which the object's Java object frees what it owns (values, models). */
    static CallSequences.Call freeCall(Obj o) {
        if (isHandle(o)) return null;
        String name = o.ref.getClass().getSimpleName().equals("NmtModel") ? "jniDelete" : "delete";
        return () -> invokeNamed(o.ref, name);
    }

    /** Calls the no-argument method of the object by name, counting it. */
    static Object invokeNamed(Object target, String name) throws Throwable {
        Method m = target.getClass().getMethod(name);
        return invoke(m, target);
    }

    /** Calls the native, counting it in the coverage, and throws what it threw. */
    static Object invoke(Method m, Object target, Object... args) throws Throwable {
        Method actual = target == null ? m : target.getClass().getMethod(m.getName(),
                m.getParameterTypes());
        SequenceCoverage.hit(actual.getDeclaringClass(), m.getName());
        try {
            return actual.invoke(target, args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    // Generic calls ------------------------------------------------------------------------

    /** What drawing a call's arguments found: the pool objects given and whether any is loose. */
    static final class Drawn {
        final List<Obj> objects = new ArrayList<>();
        boolean loose;
        boolean nullGiven;
        boolean index;
    }

    /**
     * Calls the next natives of a fixed shuffle of all of them. A seed starts at a place its number
     * gives, {@link #STRIDE} after the previous seed's, and goes on where it stopped, so that any
     * dozen seeds in a row call every native whatever else they draw, and a seed replays alone.
     */
    void calls() {
        List<Method> all = generic();
        for (int i = 0; i < 16; ++i) call(all.get(next++ % all.size()));
    }

    /** How far apart two seeds start in the shuffle of the natives (less than a seed's calls). */
    static final int STRIDE = 151;

    private int next;

    /** Calls a native drawn from those of the object's class on it. */
    void callOn(Obj receiver) {
        List<Method> mine = new ArrayList<>();
        for (Method m : generic())
            if (!Modifier.isStatic(m.getModifiers())
                    && m.getDeclaringClass().isInstance(receiver.ref))
                mine.add(m);
        if (!mine.isEmpty()) call(mine.get(r.nextInt(mine.size())), receiver);
    }

    private void call(Method m) {
        call(m, null);
    }

    private void call(Method m, Obj on) {
        Obj receiver = on;
        if (!Modifier.isStatic(m.getModifiers())) {
            if (receiver == null) receiver = pickOf(m.getDeclaringClass());
            if (receiver == null) receiver = make(m.getDeclaringClass());
            if (receiver == null) return;
            try {
                Method actual = receiver.ref.getClass().getMethod(m.getName(), m.getParameterTypes());
                if (unbound(actual)) return;
            } catch (NoSuchMethodException e) {
                throw new AssertionError(e);
            }
        }
        Drawn drawn = new Drawn();
        Class<?>[] types = m.getParameterTypes();
        Object[] args = new Object[types.length];
        for (int i = 0; i < types.length; ++i) args[i] = arg(m, types[i], i, drawn);
        // An entity of another topology model is an argument of another owner.
        for (Obj o : drawn.objects)
            if ((isHandle(o) || o.kind == FACE) && modelOf(o) != modelOf(receiver))
                drawn.loose = true;
        Life life = combine(receiver == null ? LIVE : receiver.life,
                argLife(drawn.objects.toArray(new Obj[0])));
        List<Class<? extends Throwable>> refusals = new ArrayList<>();
        if (drawn.loose || drawn.index) {
            refusals.add(IAE);
            refusals.add(OUT);
        }
        if (drawn.nullGiven) refusals.add(NPE);
        // An iterator past its end has no current item.
        if (receiver != null && receiver.ref.getClass().getSimpleName().endsWith("Iterator"))
            refusals.add(java.util.NoSuchElementException.class);
        Object target = receiver == null ? null : receiver.ref;
        Object[] answer = new Object[1];
        String text = (receiver == null ? m.getDeclaringClass().getSimpleName() : receiver)
                + "." + m.getName() + describe(args, drawn);
        @SuppressWarnings("unchecked")
        Class<? extends Throwable>[] allowed = refusals.toArray(new Class[0]);
        if (!s.call(text, life, () -> answer[0] = invoke(m, target, args), allowed)) return;
        given(receiver, m, drawn);
        answered(answer[0], receiver, drawn);
    }

    private String describe(Object[] args, Drawn drawn) {
        StringBuilder text = new StringBuilder("(");
        int next = 0;
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) text.append(", ");
            Object a = args[i];
            Obj o = null;
            for (Obj candidate : drawn.objects)
                if (candidate.ref == a) o = candidate;
            if (o != null)
                text.append(o);
            else if (a instanceof double[] d)
                text.append(Arrays.toString(d));
            else if (a instanceof int[] d)
                text.append(Arrays.toString(d));
            else if (a instanceof String t)
                text.append('"').append(t.length() > 20 ? t.substring(0, 20) + "..." : t)
                        .append('"');
            else
                text.append(a);
            ++next;
        }
        return text.append(')').toString();
    }

    /** An argument of the type for the native, noting what it is. */
    Object arg(Method m, Class<?> type, int position, Drawn drawn) {
        String owner = m.getDeclaringClass().getSimpleName();
        if (type == int.class) {
            drawn.index = true;
            if (r.nextInt(4) != 0) return r.nextInt(5);
            drawn.loose = true;
            int[] edges = {-1, 7, 40, 1000, Integer.MIN_VALUE, Integer.MAX_VALUE};
            return edges[r.nextInt(edges.length)];
        }
        if (type == double.class) {
            if (r.nextInt(4) != 0) return 0.25 * r.nextInt(4000);
            drawn.loose = true;
            double[] edges = {-1, 0, -0.0, Double.NaN, Double.POSITIVE_INFINITY,
                    Double.NEGATIVE_INFINITY, 1e300, 1e-300};
            return edges[r.nextInt(edges.length)];
        }
        if (type == boolean.class) return r.nextBoolean();
        if (type == double[].class) {
            int n = r.nextInt(4) == 0 ? r.nextInt(3) : 3 + r.nextInt(13);
            if (n < 6) drawn.loose = true;
            double[] values = new double[n];
            for (int i = 0; i < n; ++i) values[i] = 0.25 * r.nextInt(40);
            return values;
        }
        if (type == int[].class) {
            int n = r.nextInt(6);
            int[] values = new int[n];
            for (int i = 0; i < n; ++i) values[i] = r.nextInt(8) - (r.nextInt(8) == 0 ? 9 : 0);
            drawn.loose = true;
            return values;
        }
        if (type == String.class) {
            if (owner.equals("AttributeSet")) {
                boolean writes = m.getName().startsWith("add") || m.getName().startsWith("remove");
                String[] names = writes ? FREE_NAMES : ANY_NAMES;
                // A name may be of another kind than the read wants: refused.
                drawn.loose = true;
                if (position == 0) return names[r.nextInt(names.length)];
            }
            int k = r.nextInt(8);
            if (k == 0) {
                drawn.nullGiven = true;
                drawn.loose = true;
                return null;
            }
            if (k == 1) {
                drawn.loose = true;
                return "";
            }
            if (k == 2) {
                drawn.loose = true;
                return "n".repeat(300);
            }
            return "name " + r.nextInt(100);
        }
        if (type == Object.class && owner.equals("Convert")) return any(drawn);
        if (type == Object.class) {
            int k = r.nextInt(10);
            Obj o = k < 7 ? pickOf(valueClass())
                    : k == 7 ? s.pickMostlyLive(SET)
                             : null;
            if (o == null) {
                drawn.nullGiven = true;
                drawn.loose = true;
                return null;
            }
            // A polynomial or a set where a value is wanted is an argument of another kind.
            if (!o.ref.getClass().getPackageName().equals("vandrile.legacy.value")
                    || o.ref instanceof vandrile.legacy.value.PolyFunc)
                drawn.loose = true;
            drawn.objects.add(o);
            return o.ref;
        }
        // An object of the pool of the type, now and then null.
        Obj o = r.nextInt(12) == 0 ? null : pickOf(type);
        if (o == null) {
            drawn.nullGiven = true;
            drawn.loose = true;
            return null;
        }
        drawn.objects.add(o);
        return o.ref;
    }

    private Class<?> valueClass() {
        return SequenceOpsValues.VALUES[r.nextInt(SequenceOpsValues.VALUES.length)];
    }

    /** Any object of the pool, as a foreign argument. */
    private Object any(Drawn drawn) {
        Obj o = s.pick(c -> true);
        drawn.loose = true;
        if (o == null) {
            drawn.nullGiven = true;
            return null;
        }
        drawn.objects.add(o);
        return o.ref;
    }

    /**
     * A TMVOC set keeps the value it is given (setP to setSn, setLogicalVar): the Java object that
     * owned it becomes a view of the set, or stays the value's owner when the set only held it.
     * Either way its delete is right, so the model keeps it Java's, of unsure life.
     */
    void given(Obj receiver, Method m, Drawn drawn) {
        if (receiver == null || !receiver.ref.getClass().getSimpleName().equals("TMVOC")) return;
        if (!m.getName().startsWith("set")) return;
        for (Obj o : drawn.objects)
            if (o.kind == NATIVE) {
                o.life = combine(o.life, UNSURE);
                o.owner = null;
            }
    }

    /** Adds what the native answered to the pool, as what it is. */
    void answered(Object answer, Obj receiver, Drawn drawn) {
        if (answer == null) return;
        Obj holder = receiver;
        for (Obj o : drawn.objects)
            if (holder == null && o.ref instanceof AttributeSet) holder = o;
        if (answer instanceof AttributeSet set) {
            if (set.d_peerObj != 0 && holder != null) view(set, holder);
            return;
        }
        if (answer instanceof Object[] many) {
            for (Object one : many) answered(one, receiver, drawn);
            return;
        }
        if (answer instanceof ByteBuffer buffer) {
            if (buffer.capacity() > 0) buffer.get(0);
            return;
        }
        String where = answer.getClass().getPackageName();
        if (answer instanceof CellXYZ cell && receiver != null) {
            Obj c = s.add(CELL, cell, receiver, false);
            c.cellKey = System.identityHashCode(receiver.grid) + ":" + cell.getId();
            return;
        }
        if (answer instanceof ConnectionEx connection && receiver != null) {
            // A view of the extra cell's connection, of an area the model does not know.
            s.add(NATIVE, connection, receiver, false);
            return;
        }
        if (where.equals("vandrile.legacy.value")) {
            // A value read from a set is a view of it, or one made for the call and the answer's
            // own: its delete is right either way, and its life is not the model's to say.
            Obj o = s.add(NATIVE, answer, null, hasDelete(answer));
            o.life = UNSURE;
            return;
        }
        if (where.equals("quenvale.nmt")) handle(answer, receiver);
    }

    /** Whether the Java object can free a native object (a contour stack's layer cannot). */
    static boolean hasDelete(Object value) {
        for (Method m : value.getClass().getMethods())
            if (m.getName().equals("delete")) return true;
        return false;
    }

    /** The model an entity or iterator of a topology walk is on (the object itself otherwise). */
    private static Obj modelOf(Obj o) {
        Obj model = o;
        while (model != null && (isHandle(model) || model.kind == FACE)) model = model.owner;
        return model;
    }

    /** Adds an entity or iterator of a topology walk: its own handle, on its model. */
    Obj handle(Object answer, Obj from) {
        Obj o = s.add(NATIVE, answer, modelOf(from), true);
        if (from != null) o.life = combine(o.life, from.life == STALE ? UNSURE : from.life);
        return o;
    }

    /** Adds a set read from a holder: a view that may be a set of the pool under another name. */
    Obj view(AttributeSet read, Obj holder) {
        Obj o = s.add(SET, read, holder, false);
        o.mayAlias = true;
        o.parentKnown = false;
        o.life = combine(holder.life, UNSURE);
        o.usedAsParent = true;
        return o;
    }
}
