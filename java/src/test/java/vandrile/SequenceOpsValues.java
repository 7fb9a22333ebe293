package vandrile;

import static vandrile.CallSequences.Kind.NATIVE;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.Life.STALE;
import static vandrile.CallSequences.Life.UNSURE;
import static vandrile.CallSequences.argLife;
import static vandrile.CallSequences.combine;
import static vandrile.CallSequences.expect;
import static vandrile.SequenceNatives.IAE;
import static vandrile.SequenceNatives.OUT;
import static vandrile.SequenceNatives.invoke;
import static vandrile.SequenceNatives.invokeNamed;

import java.io.IOException;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Random;
import vandrile.CallSequences.Life;
import vandrile.CallSequences.Obj;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueContour3D;
import vandrile.legacy.value.ValueLinear2D;
import vandrile.legacy.value.ValueLinear3D;
import vandrile.legacy.value.ValueTable1D;

/**
 * Operations on values, polynomials and on what a set holds beyond X, P and inner: values made,
 * edited and read back, cloned, deleted (a second delete and a call afterwards refused), handed
 * to sets and read back through them; attributes of each kind written and read back, defined,
 * removed, and edits bracketed by beginMod/endMod. The rest of these classes' natives come through
 * {@link SequenceNatives}.
 */
final class SequenceOpsValues {
    /** The value classes a sequence makes (a contour stack's layers it only reads). */
    static final Class<?>[] VALUES = {ValueConst.class, ValueLinear2D.class, ValueLinear3D.class,
            ValueTable1D.class, ValueContour3D.class, PolyFunc.class};

    /** The table's registration of an operation (SequenceOps.op). */
    interface Table {
        void op(String name, int weight, Runnable run);
    }

    private final CallSequences s;
    private final Random r;
    private final SequenceNatives natives;

    private SequenceOpsValues(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
        natives = new SequenceNatives(sequence);
    }

    static void register(CallSequences s, Table table) {
        SequenceOpsValues ops = new SequenceOpsValues(s);
        table.op("natives", 10, ops.natives::calls);
        table.op("newValue", 3, ops::make);
        table.op("valueWriteRead", 4, ops::writeRead);
        table.op("valueClone", 1, ops::cloneValue);
        table.op("valueDelete", 1, ops::delete);
        table.op("valueInSet", 2, ops::inSet);
        table.op("contourRead", 1, ops::contourRead);
        table.op("setKinds", 3, ops::kinds);
        table.op("setRemove", 2, ops::remove);
        table.op("setMod", 1, ops::mod);
        table.op("polyParam", 1, ops::polyParam);
    }

    private static double number(Random r) {
        return 0.25 * r.nextInt(4000);
    }

    void make() {
        Class<?> type = VALUES[r.nextInt(VALUES.length)];
        Object[] made = new Object[1];
        s.call("new " + type.getSimpleName(), LIVE, () -> {
            made[0] = type.getConstructor().newInstance();
            invokeNamed(made[0], "create");
        });
        s.add(NATIVE, made[0], null, true);
    }

    private Obj value() {
        Obj o = natives.pickOf(r.nextBoolean() ? VALUES[r.nextInt(VALUES.length)] : Object.class);
        return o != null && o.kind == NATIVE && Arrays.asList(VALUES).contains(o.ref.getClass())
                ? o
                : null;
    }

    /**
     * A write and the read that must give it back: the offset, a constant, a linear value's
     * slopes, a table's points, a polynomial's size and coefficients, a contour stack's name.
     */
    void writeRead() {
        Obj o = value();
        if (o == null) return;
        double a = number(r);
        double b = number(r) - 500;
        double c = number(r);
        int i = r.nextInt(6) - (r.nextInt(8) == 0 ? 2 : 0);
        Object v = o.ref;
        String what = v.getClass().getSimpleName();
        Life life = o.life;
        s.call(o + " written and read back (" + a + ", " + b + ", " + c + ", " + i + ")", life,
                () -> {
                    if (v instanceof PolyFunc poly) {
                        int size = poly.getSize();
                        if (r.nextBoolean()) {
                            SequenceCoverage.hit(PolyFunc.class, "setSize");
                            poly.setSize(Math.max(0, i) + 1);
                            size = Math.max(0, i) + 1;
                        }
                        SequenceCoverage.hit(PolyFunc.class, "getSize");
                        expect(poly.getSize() == size, o + "'s size");
                        SequenceCoverage.hit(PolyFunc.class, "setCoeff");
                        poly.setCoeff(i, a);
                        SequenceCoverage.hit(PolyFunc.class, "getCoeff");
                        expect(poly.getCoeff(i) == a, o + "'s coefficient " + i);
                        return;
                    }
                    if (r.nextBoolean()) {
                        invoke(v.getClass().getMethod("setOffset", double.class), v, b);
                        Object read = invokeNamed(v, "getOffset");
                        expect(read.equals(b), o + "'s offset: read " + read + ", wrote " + b);
                    }
                    if (v instanceof ValueConst k) {
                        SequenceCoverage.hit(ValueConst.class, "setValue");
                        k.setValue(a);
                        double offset = (Double) invokeNamed(v, "getOffset");
                        double multiplier = (Double) invokeNamed(v, "getMultiplier");
                        SequenceCoverage.hit(ValueConst.class, "getValue");
                        // An offset written as NaN (by the generic calls) gives NaN.
                        expect(Double.valueOf(a * multiplier + offset).equals(k.getValue(c)),
                                o + "'s value");
                    } else if (v instanceof ValueLinear2D k) {
                        SequenceCoverage.hit(ValueLinear2D.class, "setValue");
                        k.setValue(a, b, c);
                        SequenceCoverage.hit(ValueLinear2D.class, "getSlopeY");
                        expect(k.getSlopeY() == c, o + "'s slope in y");
                        SequenceCoverage.hit(ValueLinear2D.class, "getConstant");
                        expect(k.getConstant() == a, o + "'s constant");
                    } else if (v instanceof ValueLinear3D k) {
                        SequenceCoverage.hit(ValueLinear3D.class, "setValue");
                        k.setValue(a, b, c, -a);
                        SequenceCoverage.hit(ValueLinear3D.class, "getSlopeZ");
                        expect(k.getSlopeZ() == -a, o + "'s slope in z");
                    } else if (v instanceof ValueTable1D k) {
                        SequenceCoverage.hit(ValueTable1D.class, "getNumPoints");
                        int n = k.getNumPoints();
                        if (r.nextBoolean()) {
                            double[] xs = {a, a + 1, a + 2 + c};
                            double[] ys = {b, c, b};
                            int count = Math.min(3, Math.max(0, i));
                            SequenceCoverage.hit(ValueTable1D.class, "setData");
                            k.setData(count, xs, ys);
                            expect(k.getNumPoints() == count, o + " has the points set");
                            return;
                        }
                        // Past the last point, so that it is the last (a table ending at an
                        // edge value, as the generic calls may write, is left as it is).
                        SequenceCoverage.hit(ValueTable1D.class, "getX");
                        double last = n == 0 ? 0 : k.getX(n - 1);
                        if (!(Math.abs(last) < 1e15)) return;
                        double x = last + 1 + c;
                        SequenceCoverage.hit(ValueTable1D.class, "addPoint");
                        k.addPoint(x, b);
                        expect(k.getNumPoints() == n + 1, o + " has one point more");
                        SequenceCoverage.hit(ValueTable1D.class, "getY");
                        expect(k.getY(n) == b, o + "'s last point");
                    } else if (v instanceof ValueContour3D k) {
                        String name = "stack " + i;
                        SequenceCoverage.hit(ValueContour3D.class, "setName");
                        k.setName(name);
                        SequenceCoverage.hit(ValueContour3D.class, "getName");
                        expect(name.equals(k.getName()), o + "'s name");
                    }
                },
                IAE, OUT);
    }

    void cloneValue() {
        Obj o = value();
        if (o == null || o.ref instanceof PolyFunc) return;
        Object[] copy = new Object[1];
        if (s.call(o + ".cloneValue()", o.life, () -> copy[0] = invokeNamed(o.ref, "cloneValue"))
                && copy[0] != null)
            s.add(NATIVE, copy[0], null, true);
    }

    void delete() {
        Obj o = value();
        if (o == null) return;
        // A view's delete frees nothing, nor does a second delete.
        Life life = o.javaOwned ? (o.life == STALE ? UNSURE : o.life) : argLife(o);
        if (s.call(o + ".delete()", life, () -> invokeNamed(o.ref, "delete"), IAE)
                && o.javaOwned) {
            s.freed(o);
        }
    }

    /**
     * A value handed to a set under a parameter of the TOUGH or TETRAD table, read back through
     * the set: the set holds it without owning it, so the read gives a value of its class.
     */
    void inSet() {
        Obj set = s.pickMostlyLive(SET);
        Obj o = value();
        if (set == null || o == null || o.ref instanceof PolyFunc) return;
        String[][] keys = {{"vandrile.legacy.core.ToughConstants", "PMX"},
                {"vandrile.core.TetradConstants", "DENR"}, {"vandrile.core.TetradConstants",
                                                                   "FRACWID"}};
        String[] key = keys[r.nextInt(keys.length)];
        Object[] read = new Object[1];
        Life life = combine(set.life, argLife(o));
        boolean init = r.nextInt(3) == 0;
        if (!s.call(key[0].substring(key[0].lastIndexOf('.') + 1) + (init ? ".init" : ".set")
                            + key[1] + "(" + set + ", " + o + "), then get",
                    life, () -> {
                        Class<?> table = Class.forName(key[0]);
                        Method put = table.getMethod((init ? "init" : "set") + key[1],
                                AttributeSet.class, Object.class);
                        invoke(put, null, set.ref, o.ref);
                        read[0] = invoke(table.getMethod("get" + key[1], AttributeSet.class), null,
                                set.ref);
                        if (!init && o.life == LIVE && set.life == LIVE)
                            expect(read[0] != null
                                            && read[0].getClass() == o.ref.getClass(),
                                    set + " holds a " + o.ref.getClass().getSimpleName());
                    }, IAE))
            return;
        if (read[0] != null) {
            Obj view = s.add(NATIVE, read[0], null, SequenceNatives.hasDelete(read[0]));
            view.life = UNSURE;
        }
    }

    /** A contour stack read from a small file of two layers, its layers read. */
    void contourRead() {
        Obj o = natives.pickOf(ValueContour3D.class);
        if (o == null) return;
        String text = r.nextInt(4) == 0
                ? "contours\n<depth>\n0\n<contour>\n1 2\n0 0\n0 0\n"
                : "contours\n<depth>\n0\n<contour>\n1 2\n0 0\n10 0\n<contour>\n3 1\n0 10\n"
                        + "<depth>\n5\n<contour>\n2 3\n0 0\n10 0\n10 10\n";
        s.call(o + ".readFile(two layers), then its layers", o.life, () -> {
            Path file = Files.createTempFile("vandrile-seq", ".txt");
            try {
                Files.writeString(file, text);
                ValueContour3D stack = (ValueContour3D) o.ref;
                SequenceCoverage.hit(ValueContour3D.class, "readFile");
                int answer = stack.readFile(file.toString());
                expect(answer == 0 || answer == 3, o + " reads the file: " + answer);
                SequenceCoverage.hit(ValueContour3D.class, "getContours");
                for (Object layer : stack.getContours()) {
                    SequenceCoverage.hit(layer.getClass(), "getPointVals");
                    invokeNamed(layer, "getPointVals");
                    invokeNamed(layer, "getNativeTris");
                }
            } finally {
                Files.deleteIfExists(file);
            }
        }, IOException.class);
    }

    /**
     * A polynomial handed to a set as a HYDRATE parameter and read back: the set holds it, so
     * the read is a view of the same size, and once the polynomial goes the set reads none.
     */
    void polyParam() {
        Obj m = s.pick(o -> o.kind == CallSequences.Kind.MODULE
                && o.ref instanceof vandrile.legacy.eos.HYDRATE);
        Obj set = s.pickMostlyLive(SET);
        Obj poly = natives.pickOf(PolyFunc.class);
        if (m == null || set == null || poly == null) return;
        int n = r.nextInt(12);
        Object[] read = new Object[1];
        Life life = combine(m.life, argLife(set, poly));
        if (!s.call(m + ".setPolyFuncParam(" + set + ", " + n + ", " + poly + "), then get", life,
                    () -> {
                        vandrile.legacy.eos.HYDRATE module = (vandrile.legacy.eos.HYDRATE) m.ref;
                        SequenceCoverage.hit(vandrile.legacy.eos.HYDRATE.class, "setPolyFuncParam");
                        SequenceCoverage.hit(vandrile.legacy.eos.HYDRATE.class, "getPolyFuncParam");
                        module.setPolyFuncParam((AttributeSet) set.ref, n, (PolyFunc) poly.ref);
                        read[0] = module.getPolyFuncParam((AttributeSet) set.ref, n);
                        if (poly.life == LIVE && set.life == LIVE && poly.javaOwned)
                            expect(read[0] != null
                                            && ((PolyFunc) read[0]).getSize()
                                                    == ((PolyFunc) poly.ref).getSize(),
                                    set + " holds " + poly);
                    },
                    IAE, OUT))
            return;
        if (read[0] != null) s.add(NATIVE, read[0], null, true).life = UNSURE;
    }

    // Sets ---------------------------------------------------------------------------------

    /** An attribute of each kind written, then read back, defined. */
    void kinds() {
        Obj o = s.pick(SET);
        if (o == null) return;
        int k = r.nextInt(3);
        String name = new String[] {"Y", "I", "S", "name"}[r.nextInt(4)];
        int i = r.nextInt(1000) - 500;
        String text = r.nextInt(6) == 0 ? "" : "text " + i;
        s.call(o + ".addAttribute(" + name + ", " + (k == 0 ? "" + i : k == 1 ? '"' + text + '"'
                                                                           : i + ".5")
                        + "), then read",
                o.life, () -> {
                    AttributeSet set = (AttributeSet) o.ref;
                    hit("addAttribute", "isDefined");
                    if (k == 0) {
                        set.addAttribute(name, i);
                        hit("getInt");
                        expect(set.getInt(name) == i, o + "'s " + name);
                    } else if (k == 1) {
                        set.addAttribute(name, text);
                        hit("getString");
                        expect(text.equals(set.getString(name)), o + "'s " + name);
                    } else {
                        set.addAttribute(name, i + 0.5);
                        hit("getDouble");
                        expect(set.getDouble(name) == i + 0.5, o + "'s " + name);
                    }
                    expect(set.isDefined(name), o + " defines " + name);
                });
    }

    private static void hit(String... names) {
        for (String name : names) SequenceCoverage.hit(AttributeSet.class, name);
    }

    /** An attribute removed: what the model follows (X, P, inner) goes from it too. */
    void remove() {
        Obj o = s.pick(SET);
        if (o == null) return;
        String name = new String[] {"X", "P", "inner", "Y", "none"}[r.nextInt(5)];
        // A set that may be a known one under another name: the model cannot follow the removal.
        if (o.mayAlias || !o.known) {
            if (name.equals("X") || name.equals("P") || name.equals("inner")) return;
        }
        boolean alone = o.parent == null && o.parentKnown && o.known && o.life == LIVE;
        if (!s.call(o + ".removeAttribute(" + name + ")", o.life, () -> {
                AttributeSet set = (AttributeSet) o.ref;
                hit("removeAttribute", "isDefined");
                set.removeAttribute(name);
                if (alone) expect(!set.isDefined(name), o + " no longer defines " + name);
            }))
            return;
        if (name.equals("X")) o.x = null;
        if (name.equals("P")) o.p = null;
        if (name.equals("inner")) o.inner = null;
    }

    /** Edits between beginMod and endMod read back as any others. */
    void mod() {
        Obj o = s.pick(c -> c.kind == SET && c.known && !c.mayAlias);
        if (o == null) return;
        double x = number(r);
        boolean nested = r.nextBoolean();
        if (s.call(o + ".beginMod(), X = " + x + (nested ? " (nested)" : "") + ", endMod()",
                    o.life, () -> {
                        AttributeSet set = (AttributeSet) o.ref;
                        hit("beginMod", "endMod", "addAttribute", "getDouble");
                        set.beginMod();
                        if (nested) set.beginMod();
                        set.addAttribute("X", x);
                        if (nested) set.endMod();
                        set.endMod();
                        expect(set.getDouble("X") == x, o + "'s X after endMod");
                    }))
            o.x = x;
    }
}
