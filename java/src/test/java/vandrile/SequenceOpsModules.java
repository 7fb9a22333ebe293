package vandrile;

import static vandrile.CallSequences.Kind.MODULE;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.argLife;
import static vandrile.CallSequences.combine;
import static vandrile.SequenceNatives.IAE;
import static vandrile.SequenceNatives.NPE;
import static vandrile.SequenceNatives.OUT;
import static vandrile.SequenceNatives.invoke;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import vandrile.CallSequences.Life;
import vandrile.CallSequences.Obj;
import vandrile.core.TetradConstants;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.eos.ECO2;
import vandrile.legacy.eos.ECO2N;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.EOS2;
import vandrile.legacy.eos.EOS3;
import vandrile.legacy.eos.EOS4;
import vandrile.legacy.eos.EOS5;
import vandrile.legacy.eos.EOS7;
import vandrile.legacy.eos.EOS7R;
import vandrile.legacy.eos.EOS9;
import vandrile.legacy.eos.EWASG;
import vandrile.legacy.eos.HYDRATE;
import vandrile.legacy.eos.T2VOC;
import vandrile.legacy.eos.TMVOC;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The setters of the parameter tables (ToughConstants, TetradConstants) and of the modules, each
 * with its getter, found by reflection: a setter {@code setN(a..., v)} and a getter {@code
 * getN(a...)} answering v's type. A value written in range on a live set must read back as
 * written; an index or value out of range may be refused ({@link IllegalArgumentException}, an
 * index out of range) and then changes nothing the getter sees.
 */
final class SequenceOpsModules {
    /** The module classes a sequence makes. */
    static final Class<?>[] MODULES = {EOS1.class, EOS2.class, EOS3.class, EOS4.class,
            EOS5.class, EOS7.class, EOS7R.class, EOS9.class, ECO2.class, ECO2N.class,
            EWASG.class, HYDRATE.class, T2VOC.class, TMVOC.class};

    /** Setters a class passes over: a TMVOC has no modes (getMode answers -1). */
    private static final java.util.Set<String> PASSED_OVER = java.util.Set.of("TMVOC.setMode");

    /** A setter and the getter that reads what it wrote. */
    private record Pair(Method set, Method get) {}

    private static final Map<Class<?>, List<Pair>> pairs = new HashMap<>();

    /** The setter and getter pairs a class declares (or inherits, for a module). */
    static synchronized List<Pair> pairsOf(Class<?> c) {
        return pairs.computeIfAbsent(c, k -> {
            List<Pair> found = new ArrayList<>();
            for (Method set : k.getMethods()) {
                if (!Modifier.isNative(set.getModifiers()) || !set.getName().startsWith("set"))
                    continue;
                String name = set.getName().substring(3);
                if (SequenceNatives.unbound(set)) continue;
                Class<?>[] types = set.getParameterTypes();
                if (types.length == 0) continue;
                Class<?> value = types[types.length - 1];
                if (value != double.class && value != int.class && value != String.class
                        && value != boolean.class)
                    continue;
                try {
                    Method get = k.getMethod("get" + name,
                            Arrays.copyOf(types, types.length - 1));
                    if (get.getReturnType() == value && !SequenceNatives.unbound(get))
                        found.add(new Pair(set, get));
                } catch (NoSuchMethodException e) {
                    // A setter without its getter: the generic calls reach it.
                }
            }
            found.sort((a, b) -> a.set.toString().compareTo(b.set.toString()));
            return found;
        });
    }

    private final CallSequences s;
    private final Random r;

    private SequenceOpsModules(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
    }

    static void register(CallSequences s, SequenceOpsValues.Table table) {
        SequenceOpsModules ops = new SequenceOpsModules(s);
        table.op("parameterTables", 3, ops::tables);
        table.op("moduleSetters", 3, ops::modules);
    }

    /** A few setters of the TOUGH and TETRAD tables on sets of the pool, read back. */
    void tables() {
        Class<?> table = r.nextBoolean() ? ToughConstants.class : TetradConstants.class;
        for (int i = 0; i < 4; ++i) roundTrip(table, null);
    }

    /** A few setters of a module of the pool, read back. */
    void modules() {
        Obj m = s.pickMostlyLive(MODULE);
        if (m == null) return;
        for (int i = 0; i < 3; ++i) roundTrip(m.ref.getClass(), m);
    }

    /** A set for a parameter: mostly one Java made and owns, so that nothing else writes it. */
    private Obj set() {
        if (r.nextInt(6) != 0) {
            Obj own = s.pick(o -> o.kind == SET && o.javaOwned && o.life == LIVE);
            if (own != null) return own;
        }
        return s.pickMostlyLive(SET);
    }

    private void roundTrip(Class<?> c, Obj module) {
        List<Pair> all = pairsOf(c);
        if (all.isEmpty()) return;
        Pair pair = all.get(r.nextInt(all.size()));
        Class<?>[] types = pair.set.getParameterTypes();
        Object[] args = new Object[types.length];
        List<Obj> used = new ArrayList<>();
        boolean loose = false;
        boolean index = false;
        for (int i = 0; i < types.length - 1; ++i) {
            if (types[i] == AttributeSet.class) {
                Obj set = r.nextInt(15) == 0 ? null : set();
                if (set == null) {
                    loose = true;
                    args[i] = null;
                } else {
                    used.add(set);
                    args[i] = set.ref;
                }
            } else if (types[i] == int.class) {
                index = true;
                boolean out = r.nextInt(6) == 0;
                loose |= out;
                args[i] = out ? (r.nextBoolean() ? -1 : 1000) : r.nextInt(5);
            } else if (types[i] == double.class) {
                args[i] = 0.25 * r.nextInt(400);
            } else if (types[i] == boolean.class) {
                args[i] = r.nextBoolean();
            } else {
                return;
            }
        }
        Class<?> type = types[types.length - 1];
        boolean edge = r.nextInt(6) == 0;
        Object value = value(type, edge);
        loose |= edge;
        args[types.length - 1] = value;
        Object[] getArgs = Arrays.copyOf(args, args.length - 1);
        Object target = module == null ? null : module.ref;
        Life life = combine(module == null ? LIVE : module.life,
                argLife(used.toArray(new Obj[0])));
        boolean exact = !loose && life == LIVE;
        boolean nullSet = Arrays.asList(args).contains(null);
        String text = (module == null ? c.getSimpleName() : module.toString()) + "."
                + pair.set.getName() + Arrays.toString(args) + ", then " + pair.get.getName();
        List<Class<? extends Throwable>> refusals = new ArrayList<>();
        if (loose || index) {
            refusals.add(IAE);
            refusals.add(OUT);
        }
        if (nullSet) refusals.add(NPE);
        @SuppressWarnings("unchecked")
        Class<? extends Throwable>[] allowed = refusals.toArray(new Class[0]);
        boolean indexed = index
                || PASSED_OVER.contains(c.getSimpleName() + "." + pair.set.getName());
        s.call(text, life, () -> {
            Object before = null;
            if (indexed && exact) {
                try {
                    before = invoke(pair.get, target, getArgs);
                } catch (IllegalArgumentException | IndexOutOfBoundsException e) {
                    before = e;
                }
            }
            invoke(pair.set, target, args);
            Object read = invoke(pair.get, target, getArgs);
            // An index the setter has no parameter for may be passed over (nothing changes).
            if (exact && !value.equals(read) && !(indexed && read.equals(before)))
                throw new AssertionError(text + ": read " + read + ", wrote " + value);
        }, allowed);
    }

    private Object value(Class<?> type, boolean edge) {
        if (type == double.class) {
            double[] edges = {-1, Double.NaN, Double.POSITIVE_INFINITY, 1e300};
            return edge ? edges[r.nextInt(edges.length)] : 0.25 * r.nextInt(4000);
        }
        if (type == int.class) {
            int[] edges = {-1, 1000, Integer.MIN_VALUE, Integer.MAX_VALUE};
            return edge ? edges[r.nextInt(edges.length)] : r.nextInt(4);
        }
        if (type == boolean.class) return r.nextBoolean();
        return edge ? (r.nextBoolean() ? "" : "x".repeat(200)) : "value " + r.nextInt(100);
    }
}
