package vandrile;

import static vandrile.CallSequences.Kind.CELL;
import static vandrile.CallSequences.Kind.CONNECTION;
import static vandrile.CallSequences.Kind.EXTRA;
import static vandrile.CallSequences.Kind.FACE;
import static vandrile.CallSequences.Kind.GRID;
import static vandrile.CallSequences.Kind.LIST;
import static vandrile.CallSequences.Kind.MODULE;
import static vandrile.CallSequences.Kind.REACT;
import static vandrile.CallSequences.Kind.RESMOD;
import static vandrile.CallSequences.Kind.SET;
import static vandrile.CallSequences.Kind.TETRAD_DOC;
import static vandrile.CallSequences.Kind.TOUGH_DOC;
import static vandrile.CallSequences.Kind.WALK;
import static vandrile.CallSequences.Life.LIVE;
import static vandrile.CallSequences.Life.STALE;
import static vandrile.CallSequences.Life.UNSURE;
import static vandrile.CallSequences.argLife;
import static vandrile.CallSequences.combine;
import static vandrile.CallSequences.expect;
import static vandrile.CallSequences.expectX;
import static vandrile.CallSequences.lifeOf;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import quenvale.nmt.Face;
import vandrile.CallSequences.Kind;
import vandrile.CallSequences.Life;
import vandrile.CallSequences.Obj;
import vandrile.core.ResMod;
import vandrile.gui.TetradDoc;
import vandrile.gui.ToughDoc;
import vandrile.gui.VandrileDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.eos.AbstractEOS;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.EOS3;
import vandrile.legacy.eos.HYDRATE;
import vandrile.legacy.eos.TMVOC;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.grid.Cell;
import vandrile.legacy.grid.CellIterator;
import vandrile.legacy.grid.ConnectionEx;
import vandrile.legacy.grid.ExtraCell;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.grid.GridShiftZ;
import vandrile.legacy.nmt.AttributeSet;

/**
 * The operations of a call sequence, drawn from a weighted table, and what each does to the
 * model. Every operation picks its objects from the pool (stale ones too, now and then) and calls
 * through {@link CallSequences#call}, which checks the outcome against their life.
 */
final class SequenceOps {
    private final CallSequences s;
    private final Random r;

    private record Op(String name, int weight, Runnable run) {}

    private final List<Op> table = new ArrayList<>();
    private int total;

    private static final Class<IllegalArgumentException> IAE = IllegalArgumentException.class;
    private static final Class<IllegalStateException> ISE = IllegalStateException.class;
    private static final Class<IndexOutOfBoundsException> OUT = IndexOutOfBoundsException.class;

    SequenceOps(CallSequences sequence) {
        s = sequence;
        r = sequence.random;
        SetOps sets = new SetOps();
        GridOps grids = new GridOps();
        DocOps docs = new DocOps();
        OtherOps other = new OtherOps();
        op("newSet", 8, sets::make);
        op("setWriteX", 5, sets::writeX);
        op("setWriteP", 2, sets::writeP);
        op("setWriteY", 3, sets::writeY);
        op("setReadX", 8, sets::readX);
        op("setReadP", 4, sets::readP);
        op("setParent", 4, sets::setParent);
        op("setReadParent", 2, sets::readParent);
        op("hold", 3, sets::hold);
        op("readHeld", 3, sets::readHeld);
        op("setMaterial", 3, sets::setMaterial);
        op("getMaterial", 2, sets::readMaterial);
        op("cloneSet", 4, sets::cloneSet);
        op("setDestroy", 4, sets::destroy);
        op("setCreateAgain", 1, sets::createAgain);
        op("setToMap", 1, sets::toMap);
        op("newGrid", 3, grids::make);
        op("gridCreateAgain", 1, grids::createAgain);
        op("gridDestroy", 2, grids::destroy);
        op("gridInsertGridline", 4, grids::insertGridline);
        op("gridDeleteGridline", 3, grids::deleteGridline);
        op("gridMoveGridline", 1, grids::moveGridline);
        op("gridCell", 7, grids::cell);
        op("gridReadCell", 2, grids::readCell);
        op("gridCellSet", 5, grids::cellSet);
        op("gridGiveSet", 5, grids::giveSet);
        op("gridGiveClone", 2, grids::giveClone);
        op("gridShiftZ", 2, grids::shiftZ);
        op("gridWalk", 1, grids::walk);
        op("newToughDoc", 3, docs::makeTough);
        op("newTetradDoc", 1, docs::makeTetrad);
        op("docGrid", 4, docs::grid);
        op("docAttrs", 1, docs::attrs);
        op("docMaterials", 2, docs::materials);
        op("docWalkOn", 1, docs::walkOn);
        op("docTetradMaterial", 1, docs::tetradMaterial);
        op("docDelete", 2, docs::delete);
        op("docClear", 1, docs::clear);
        op("docInitAgain", 1, docs::initAgain);
        op("docReadAgain", 1, docs::readAgain);
        op("docModule", 1, docs::module);
        op("docExtraCell", 1, docs::extraCell);
        op("docModel", 1, docs::model);
        op("newExtraCell", 2, other::makeExtra);
        op("extraSet", 2, other::extraSet);
        op("extraGive", 1, other::extraGive);
        op("connect", 3, other::connect);
        op("readConnection", 2, other::readConnection);
        op("removeConnections", 1, other::removeConnections);
        op("destroyExtra", 1, other::destroyExtra);
        op("newModule", 2, other::makeModule);
        op("react", 2, other::react);
        op("moveReact", 1, other::moveReact);
        op("globals", 2, other::globals);
        op("zones", 2, other::zones);
        op("listAdd", 3, other::listAdd);
        op("listGet", 2, other::listGet);
        op("listRemove", 1, other::listRemove);
        op("mapEntry", 1, other::mapEntry);
        op("addMechs", 1, other::addMechs);
        op("compBC", 2, other::compBC);
        op("moduleState", 1, other::moduleState);
        op("deleteModule", 1, other::deleteModule);
        op("newResMod", 1, other::makeResMod);
        op("pickFaces", 2, other::pickFaces);
        op("removeFace", 2, other::removeFace);
        op("deleteResMod", 1, other::deleteResMod);
        new SequenceRoundTrips(s).addTo(this::op);
        SequenceOpsValues.register(s, this::op);
        SequenceOpsModels.register(s, this::op);
        SequenceOpsModules.register(s, this::op);
    }

    /** An operation of the table, unless the sequence runs without it. */
    void op(String name, int weight, Runnable run) {
        if (s.without.contains(name)) return;
        table.add(new Op(name, weight, SequenceCoverage.credit(name, run)));
        total += weight;
    }

    /** The names of the operations, for VANDRILE_SEQ_WITHOUT. */
    List<String> names() {
        List<String> names = new ArrayList<>();
        for (Op op : table) names.add(op.name);
        return names;
    }

    void step() {
        int k = r.nextInt(total);
        for (Op op : table) {
            if (k < op.weight) {
                s.ran(op.name);
                op.run.run();
                break;
            }
            k -= op.weight;
        }
        s.prune();
    }

    /** Frees what Java owns, in random order; the calls are checked as any others. */
    void freeAll() {
        // The faces' and walks' own handles first: their models and documents may go before.
        SequenceNatives.freeHandles(s);
        for (Obj o : new ArrayList<>(s.pool)) {
            if (o.kind == FACE) s.call(o + " freed at the end", UNSURE, ((Face) o.ref)::jniDelete);
            if (o.kind == WALK && o.life != STALE)
                s.call(o + " freed at the end", UNSURE, ((MaterialIterator) o.ref)::jniDelete);
        }
        List<Obj> owned = new ArrayList<>();
        for (Obj o : s.pool)
            if (o.javaOwned && o.life != STALE && o.kind != FACE && o.kind != WALK) owned.add(o);
        Collections.shuffle(owned, r);
        for (Obj o : owned) {
            if (o.life == STALE) continue;
            Life life = o.life;
            String text = o + " freed at the end";
            CallSequences.Call free = freeCall(o);
            if (free != null) s.call(text, life, free);
            s.freed(o);
        }
    }

    /** The call by which o's Java object frees what it owns (null: it owns nothing). */
    private static CallSequences.Call freeCall(Obj o) {
        if (o.kind == SET) return set(o)::destroy;
        if (o.kind == GRID) return grid(o)::jniDestroy;
        if (o.kind == TOUGH_DOC) return ((ToughDoc) o.ref)::jniDelete;
        if (o.kind == TETRAD_DOC) return ((TetradDoc) o.ref)::jniDelete;
        if (o.kind == EXTRA) return ((ExtraCell) o.ref)::jniDestroy;
        if (o.kind == CONNECTION) return ((ConnectionEx) o.ref)::jniDestroy;
        if (o.kind == MODULE) return ((AbstractEOS) o.ref)::delete;
        if (o.kind == RESMOD) return ((ResMod) o.ref)::jniDelete;
        if (o.kind == Kind.NATIVE) return SequenceNatives.freeCall(o);
        return null;
    }

    // Helpers ------------------------------------------------------------------------------

    private static AttributeSet set(Obj o) {
        if (o == null) return null;
        return (AttributeSet) o.ref;
    }

    private static GridRect grid(Obj o) {
        return (GridRect) o.ref;
    }

    private double value() {
        return 0.25 * r.nextInt(4000);
    }

    /**
     * The life for the free (or a second init) of what o's Java object owns: once it freed
     * it, its object holds no handle and the call does nothing (an init makes a new one).
     */
    private static Life again(Obj o) {
        return o.life == STALE ? UNSURE : o.life;
    }

    /** A set of the pool, or now and then null. */
    private Obj setOrNull() {
        return r.nextInt(12) == 0 ? null : s.pickMostlyLive(SET);
    }

    /** Adds a set view read from holder (null answers add nothing). */
    private Obj view(AttributeSet read, Obj owner, boolean mayAlias) {
        if (read == null) return null;
        Obj o = s.add(SET, read, owner, false);
        o.mayAlias = mayAlias;
        o.parentKnown = false;
        // A set read from a holder or list may be one whose own object frees it meanwhile.
        if (mayAlias) {
            o.life = combine(owner.life, UNSURE);
            o.usedAsParent = true;
        }
        return o;
    }

    /** Whether any given set's parent may change when a view is given one. */
    private void viewsParentChanged() {
        for (Obj o : s.pool)
            if (o.kind == SET && o.known && !o.javaOwned) o.parentKnown = false;
    }

    /**
     * Views of every grid of the same identity as g go with the edit; their identity is
     * new.
     */
    private void gridEdited(Obj g, Life life) {
        Object identity = g.grid;
        // An edit that may have left the cells as they were keeps their identity.
        Object renewed = life == STALE ? new Object() : identity;
        for (Obj other : new ArrayList<>(s.pool)) {
            if (other.kind != GRID || other.grid != identity) continue;
            s.endOwned(other, life);
            other.grid = renewed;
        }
        // The document's grid read after the edit is the edited one.
        if (g.owner != null && g.owner.docGrid == identity) g.owner.docGrid = renewed;
    }

    /** The pool objects that stand for the grid of a document (views of its grid). */
    private void docGridGone(Obj doc, Life life) {
        for (Obj other : new ArrayList<>(s.pool))
            if (other.kind == GRID && other.owner == doc && other.grid == doc.docGrid)
                s.end(other, life);
        doc.docGrid = new Object();
        doc.same = new Object();
    }

    /** Every object of the pool of o's kind and identity (o alone when it has none). */
    private List<Obj> sameAs(Obj o) {
        List<Obj> found = new ArrayList<>();
        for (Obj other : s.pool)
            if (other == o || o.same != null && other.kind == o.kind && o.same.equals(other.same))
                found.add(other);
        return found;
    }

    /** A cell of the pool of any grid, or an extra cell, or now and then another object. */
    private Object anyCell() {
        int k = r.nextInt(10);
        Obj o = k < 6 ? s.pickMostlyLive(CELL) : k < 9 ? s.pick(EXTRA) : s.pick(SET);
        return o == null ? null : o.ref;
    }

    private Obj lifeHolder(Object ref) {
        for (Obj o : s.pool)
            if (o.ref == ref) return o;
        return null;
    }

    // Sets
    // ---------------------------------------------------------------------------------

    private final class SetOps {
        void make() {
            AttributeSet set = new AttributeSet();
            double x = value();
            s.call("new set, X = " + x, LIVE, () -> {
                set.create();
                set.addAttribute("X", x);
            });
            Obj o = s.add(SET, set, null, true);
            o.known = true;
            o.x = x;
        }

        void writeX() {
            Obj o = s.pick(c -> c.kind == SET && c.known);
            if (o == null) return;
            double v = value();
            if (s.call(o + ".addAttribute(X, " + v + ")", o.life,
                        () -> set(o).addAttribute("X", v)))
                o.x = v;
        }

        void writeP() {
            Obj o = s.pick(c -> c.kind == SET && c.known);
            if (o == null) return;
            double v = value();
            if (s.call(o + ".addAttribute(P, " + v + ")", o.life,
                        () -> set(o).addAttribute("P", v)))
                o.p = v;
        }

        void writeY() {
            Obj o = s.pick(SET);
            if (o == null) return;
            double v = value();
            s.call(o + ".addAttribute(Y, " + v + ")", o.life, () -> set(o).addAttribute("Y", v));
        }

        void readX() {
            Obj o = s.pick(SET);
            if (o == null) return;
            Double want = o.life == LIVE ? o.x : null;
            s.call(o + ".getDouble(X)", o.life,
                    () -> expectX(want, set(o).getDouble("X"), o + "'s X"));
        }

        void readP() {
            Obj o = s.pick(SET);
            if (o == null) return;
            Double want = CallSequences.expectedP(o);
            s.call(o + ".getDouble(P)", o.life,
                    () -> expectX(want, set(o).getDouble("P"), o + "'s P through its parents"));
        }

        void setParent() {
            Obj child = s.pick(SET);
            if (child == null || child.mayAlias) return;
            Obj parent = r.nextInt(6) == 0 ? null : s.pick(SET);
            boolean knownParent = parent == null || CallSequences.knownChain(parent);
            if (knownParent && parent != null && CallSequences.inChain(parent, child)) return;
            if (!knownParent && !(child.known && child.javaOwned && !child.usedAsParent)) return;
            if (parent != null && parent.mayAlias && !knownParent) return;
            Life life = combine(child.life, argLife(parent));
            if (!s.call(child + ".setParent(" + parent + ")", life,
                        () -> set(child).setParent(set(parent))))
                return;
            if (parent != null) parent.usedAsParent = true;
            if (!child.known) viewsParentChanged();
            child.parent = knownParent ? parent : null;
            child.parentKnown = knownParent && (parent == null || parent.life == LIVE);
        }

        void readParent() {
            Obj o = s.pick(SET);
            if (o == null) return;
            s.call(o + ".getParent()", o.life, () -> {
                AttributeSet parent = set(o).getParent();
                if (o.life == LIVE && o.known && o.parentKnown && o.parent == null)
                    expect(parent == null, o + " has no parent");
                if (parent != null) view(parent, o, true).usedAsParent = true;
            });
        }

        void hold() {
            Obj holder = s.pick(SET);
            Obj held = setOrNull();
            if (holder == null) return;
            Life life = combine(holder.life, argLife(held));
            if (s.call(holder + ".addAttribute(inner, " + held + ")", life,
                        () -> set(holder).addAttribute("inner", set(held)))) {
                // A holder the model does not know may be a known set under another object.
                if (!holder.known)
                    for (Obj o : s.pool) o.inner = null;
                holder.inner = held != null && held.known && held.life == LIVE ? held : null;
            }
        }

        void readHeld() {
            Obj holder = s.pick(SET);
            if (holder == null) return;
            Obj held = holder.life == LIVE ? holder.inner : null;
            s.call(holder + ".getAttributeSet(inner)", holder.life, () -> {
                AttributeSet read = set(holder).getAttributeSet("inner");
                if (held != null && held.life == LIVE) {
                    expect(read != null, holder + " holds " + held);
                    expectX(held.x, read.getDouble("X"), "X of " + held + " through " + holder);
                }
                view(read, holder, true);
            });
        }

        void setMaterial() {
            Obj holder = s.pick(SET);
            Obj material = setOrNull();
            if (holder == null) return;
            Life life = combine(holder.life, argLife(material));
            if (s.call("ToughConstants.setMaterial(" + holder + ", " + material + ")", life,
                        () -> ToughConstants.setMaterial(set(holder), set(material)), IAE)) {
                if (!holder.known)
                    for (Obj o : s.pool) o.material = null;
                holder.material = material != null && material.known && material.life == LIVE
                        ? material
                        : null;
            }
        }

        void readMaterial() {
            Obj holder = s.pick(SET);
            if (holder == null) return;
            Obj material = holder.life == LIVE ? holder.material : null;
            s.call("ToughConstants.getMaterial(" + holder + ")", holder.life, () -> {
                AttributeSet read = ToughConstants.getMaterial(set(holder));
                if (material != null && material.life == LIVE) {
                    expect(read != null, holder + "'s material is " + material);
                    expectX(material.x, read.getDouble("X"), "X of the material " + material);
                }
                view(read, holder, true);
            }, IAE);
        }

        void cloneSet() {
            Obj o = s.pick(SET);
            if (o == null) return;
            AttributeSet[] copy = new AttributeSet[1];
            if (!s.call(o + ".cloneAttributes()", o.life, () -> copy[0] = set(o).cloneAttributes()))
                return;
            Obj c = s.add(SET, copy[0], null, true);
            boolean known = o.known && o.life == LIVE;
            c.known = known;
            c.x = known ? o.x : null;
            c.p = known ? o.p : null;
            c.parent = known ? o.parent : null;
            c.parentKnown = known && o.parentKnown;
            if (!known) c.usedAsParent = true;
        }

        void destroy() {
            Obj o = s.pick(SET);
            if (o == null) return;
            // A view's destroy does nothing, nor does a second destroy.
            Life life = o.javaOwned ? again(o) : argLife(o);
            if (s.call(o + ".destroy()", life, set(o)::destroy) && o.javaOwned) s.freed(o);
        }

        void createAgain() {
            Obj o = s.pick(c -> c.kind == SET && c.javaOwned && c.life != STALE);
            if (o == null) return;
            double x = value();
            if (!s.call(o + ".create() again, X = " + x, o.life, () -> {
                    set(o).create();
                    set(o).addAttribute("X", x);
                }))
                return;
            s.endOwned(o, STALE);
            o.life = LIVE;
            o.known = true;
            o.x = x;
            o.p = null;
            o.parent = null;
            o.parentKnown = true;
            o.inner = null;
            o.material = null;
        }

        void toMap() {
            Obj o = s.pick(SET);
            if (o == null) return;
            s.call(o + ".toMap()", o.life, () -> {
                Object x = set(o).toMap().get("X");
                if (o.life == LIVE && o.x != null) expect(o.x.equals(x), o + "'s map X");
            });
        }
    }

    // Grids and cells
    // ----------------------------------------------------------------------

    private final class GridOps {
        private double[] widths(int n) {
            double[] w = new double[n];
            for (int i = 0; i < n; ++i) w[i] = 0.5 + r.nextInt(4);
            return w;
        }

        /** Makes (or makes again) the grid of the object. */
        private boolean create(GridRect g, Life life, String text) {
            int nx = 1 + r.nextInt(3);
            int ny = 1 + r.nextInt(3);
            int nz = 1 + r.nextInt(3);
            double[] dx = widths(nx);
            double[] dy = widths(ny);
            if (g instanceof GridShiftZ shifted) {
                double[] base = new double[nx * ny];
                for (int i = 0; i < base.length; ++i) base[i] = r.nextInt(3);
                double[] dz = widths(nx * ny * nz);
                return s.call(text + " shifted " + nx + "x" + ny + "x" + nz, life,
                        () -> shifted.jniCreate(0, 0, base, dx, dy, dz));
            }
            double[] dz = widths(nz);
            return s.call(text + " " + nx + "x" + ny + "x" + nz, life,
                    () -> g.jniCreate(0, 0, 0, dx, dy, dz));
        }

        void make() {
            GridRect g = r.nextInt(3) == 0 ? new GridShiftZ() : new GridRect();
            create(g, LIVE, "new " + g.getClass().getSimpleName());
            s.add(GRID, g, null, true).grid = new Object();
        }

        void createAgain() {
            Obj o = s.pick(c -> c.kind == GRID && c.javaOwned && c.life != STALE);
            if (o == null) return;
            if (create(grid(o), o.life, o + ".jniCreate again")) {
                gridEdited(o, STALE);
                o.life = LIVE;
            }
        }

        void destroy() {
            Obj o = s.pick(GRID);
            if (o == null) return;
            if (!o.javaOwned) {
                // A view of a document's grid: its destroy must free nothing.
                s.call(o + ".jniDestroy() (a view)", argLife(o), grid(o)::jniDestroy, IAE, ISE);
                return;
            }
            if (s.call(o + ".jniDestroy()", again(o), grid(o)::jniDestroy)) {
                gridEdited(o, STALE);
                s.freed(o);
            }
        }

        private int along(Obj o, int axis) {
            if (o.life != LIVE) return 2;
            int n = grid(o).getNumGridlines(axis) - 1;
            return o.ref instanceof GridShiftZ && axis == 2 ? Math.max(n, 1) : n;
        }

        private void checkCount(Obj o) {
            if (o.life != LIVE || o.ref instanceof GridShiftZ) return;
            GridRect g = grid(o);
            long cells = 1;
            for (int axis = 0; axis < 3; ++axis) cells *= g.getNumGridlines(axis) - 1;
            expect(g.getNumCells() == cells, o + " has as many cells as its gridlines make");
        }

        void insertGridline() {
            Obj o = s.pick(GRID);
            if (o == null) return;
            int axis = r.nextInt(3);
            int n = along(o, axis);
            int index = r.nextInt(n + 2) - (r.nextInt(10) == 0 ? 1 : 0);
            double fraction = r.nextInt(12) == 0 ? 1.0 : 0.1 + 0.8 * r.nextDouble();
            int[] answer = {-1};
            if (s.call(o + ".jniInsertGridline(" + axis + ", " + index + ", " + fraction + ")",
                        o.life,
                        ()
                                -> answer[0] = grid(o).jniInsertGridline(axis, index, fraction),
                        OUT, IAE, ISE)
                    && answer[0] == 0) {
                gridEdited(o, STALE);
                checkCount(o);
            }
        }

        void deleteGridline() {
            Obj o = s.pick(GRID);
            if (o == null) return;
            int axis = r.nextInt(3);
            int n = along(o, axis);
            int index = r.nextInt(n + 2) - (r.nextInt(10) == 0 ? 1 : 0);
            int[] answer = {-1};
            if (s.call(o + ".jniDeleteGridline(" + axis + ", " + index + ")", o.life,
                        () -> answer[0] = grid(o).jniDeleteGridline(axis, index), OUT, ISE)
                    && answer[0] == 0) {
                gridEdited(o, STALE);
                checkCount(o);
            }
        }

        void moveGridline() {
            Obj o = s.pick(GRID);
            if (o == null) return;
            int axis = r.nextInt(3);
            int index = r.nextInt(along(o, axis) + 2);
            double by = r.nextDouble() - 0.5;
            s.call(o + ".jniMoveGridline(" + axis + ", " + index + ", " + by + ")", o.life,
                    () -> grid(o).jniMoveGridline(axis, index, by), OUT, IAE, ISE);
            // Whether a move makes the cells anew is not the model's to say.
            gridEdited(o, UNSURE);
        }

        void cell() {
            Obj g = s.pickMostlyLive(GRID);
            if (g == null) return;
            Cell[] found = new Cell[1];
            int way = r.nextInt(3);
            int count = g.life == LIVE ? grid(g).getNumCells() : 3;
            int id = 1 + r.nextInt(Math.max(1, count));
            double x = r.nextDouble() * 6;
            double y = r.nextDouble() * 6;
            double z = r.nextDouble() * 6;
            String text = g
                    + (way == 0 ? ".getCellById(" + id + ")"
                                : ".getCellByPos(" + x + ", " + y + ", " + z + ")");
            if (way == 2) text = g + ".getCellByIndex(0, 0, 0)";
            if (!s.call(text, g.life, () -> found[0] = cellOf(grid(g), way, id, x, y, z), OUT, ISE)
                    || found[0] == null)
                return;
            Obj c = s.add(CELL, found[0], g, false);
            c.cellKey = System.identityHashCode(g.grid) + ":" + found[0].getId();
        }

        private static Cell cellOf(GridRect grid, int way, int id, double x, double y, double z) {
            if (way == 0) return grid.getCellById(id);
            if (way == 1) return grid.getCellByPos(x, y, z);
            return grid.getCellByIndex(0, 0, 0);
        }

        void readCell() {
            Obj c = s.pick(CELL);
            if (c == null) return;
            s.call(c + " read", c.life, () -> {
                Cell cell = (Cell) c.ref;
                double sum = cell.getId() + cell.getX1() + cell.getX2() + cell.getX3()
                        + cell.getVolume();
                expect(!Double.isNaN(sum), c + " reads numbers");
            });
        }

        void cellSet() {
            Obj c = s.pick(CELL);
            if (c == null) return;
            AttributeSet[] read = new AttributeSet[1];
            if (s.call(c + ".getAttributes()", c.life,
                        () -> read[0] = ((Cell) c.ref).getAttributes()))
                view(read[0], c, false);
        }

        /** The views of the set a cell held before it was given another (by any cell view). */
        private void cellsSetGone(Obj c, Life life) {
            for (Obj o : new ArrayList<>(s.pool)) {
                if (o.kind != SET || o.owner == null || o.owner.kind != CELL) continue;
                if (o.owner.cellKey != null && o.owner.cellKey.equals(c.cellKey)) s.end(o, life);
            }
        }

        void giveSet() {
            Obj c = s.pick(CELL);
            if (c == null) return;
            Obj given = r.nextInt(10) == 0 ? null : s.pickMostlyLive(SET);
            boolean owned = given == null || given.javaOwned && given.life == LIVE;
            Life life = combine(c.life, argLife(given));
            if (!owned) life = combine(life, UNSURE);
            if (!s.call(c + ".setAttributes(" + given + ")", life,
                        () -> ((Cell) c.ref).setAttributes(set(given)), IAE))
                return;
            if (!owned) {
                cellsSetGone(c, UNSURE);
                return;
            }
            // A cell of a grid made by jniCreate owns its set; a document's may not.
            cellsSetGone(c, c.owner.owner == null ? STALE : UNSURE);
            if (given == null) return;
            // The set is the cell's now: a view of it that goes with the grid's edits.
            given.javaOwned = false;
            s.endOwned(given, UNSURE);
            given.owner = c;
        }

        void giveClone() {
            Obj c = s.pickMostlyLive(CELL);
            if (c == null) return;
            s.call(c + ".setAttributes(" + c + ".getAttributes().cloneAttributes())", c.life,
                    () -> {
                        Cell cell = (Cell) c.ref;
                        AttributeSet own = cell.getAttributes();
                        if (own != null) cell.setAttributes(own.cloneAttributes());
                    });
            cellsSetGone(c, c.life == LIVE && c.owner.owner == null ? STALE : UNSURE);
        }

        void shiftZ() {
            Obj g = s.pick(c -> c.kind == GRID && c.ref instanceof GridShiftZ);
            Obj c = s.pick(CELL);
            if (g == null || c == null) return;
            boolean top = r.nextBoolean();
            double v = r.nextInt(5) * 0.5;
            Life life = combine(g.life, argLife(c));
            boolean own = c.owner != null && c.owner.grid == g.grid;
            String text = g + (top ? ".setTop(" : ".setThickness(") + c + ", " + v + ")";
            boolean done = own ? s.call(text, life, () -> shift(g, c, top, v), IAE)
                               : s.call(text + " (another grid's cell)", combine(life, UNSURE),
                                       () -> shift(g, c, top, v), IAE);
            if (done && !own) gridEdited(c.owner, UNSURE);
        }

        private void shift(Obj g, Obj c, boolean top, double v) {
            GridShiftZ grid = (GridShiftZ) g.ref;
            if (top)
                grid.setTop(c.ref, v);
            else
                grid.setThickness(c.ref, v);
        }

        void walk() {
            Obj g = s.pick(GRID);
            if (g == null) return;
            s.call(g + " walked", g.life, () -> {
                CellIterator cells = grid(g).getCellIterator();
                int n = 0;
                while (cells.hasNext()) {
                    AttributeSet set = cells.next().getAttributes();
                    if (set != null) set.getDouble("X");
                    ++n;
                }
                expect(n == grid(g).getNumCells(), g + "'s walk meets every cell");
            });
        }
    }

    // Documents
    // ----------------------------------------------------------------------------

    /** Leaving this out, the documents read tough-1005 where they would read tough-1006. */
    static final String READ_TOUGH_1006 = "readTough1006";

    private String toughFixture() {
        int version = 1001 + r.nextInt(7);
        if (version == 1006 && s.without.contains(READ_TOUGH_1006)) version = 1005;
        return s.testData + "/tough/fixtures/tough-" + version + ".txt";
    }

    private String tetradFixture() {
        return s.testData + "/tetrad/fixtures/stored-1006.vdr";
    }

    private final class DocOps {
        void makeTough() {
            ToughDoc doc = new ToughDoc();
            String path = toughFixture();
            s.call("new ToughDoc reading " + path.substring(path.lastIndexOf('/') + 1), LIVE,
                    () -> {
                        doc.jniInit();
                        expect(doc.readLegacyModel(path) == 0, "the fixture reads");
                    });
            Obj d = s.add(TOUGH_DOC, doc, null, true);
            d.docGrid = new Object();
            d.same = new Object();
        }

        void makeTetrad() {
            TetradDoc doc = new TetradDoc();
            boolean read = r.nextBoolean();
            s.call("new TetradDoc" + (read ? " reading stored-1006.vdr" : ""), LIVE, () -> {
                doc.jniInit();
                if (read) expect(doc.readLegacyModel(tetradFixture()) == 0, "the fixture reads");
            });
            Obj d = s.add(TETRAD_DOC, doc, null, true);
            d.docGrid = new Object();
            d.same = new Object();
        }

        private Obj doc() {
            return s.pick(o -> o.kind == TOUGH_DOC || o.kind == TETRAD_DOC);
        }

        void grid() {
            Obj d = doc();
            if (d == null) return;
            GridRect[] found = new GridRect[1];
            if (!s.call(d + ".getLegacyGrid()", d.life,
                        () -> found[0] = ((VandrileDoc) d.ref).getLegacyGrid())
                    || found[0] == null)
                return;
            s.add(GRID, found[0], d, false).grid = d.docGrid;
        }

        void attrs() {
            Obj d = doc();
            if (d == null) return;
            AttributeSet[] found = new AttributeSet[1];
            if (s.call(d + ".getLegacyAttrs()", d.life,
                        () -> found[0] = ((VandrileDoc) d.ref).getLegacyAttrs(), ISE)
                    && found[0] != null && found[0].d_peerObj != 0)
                view(found[0], d, false);
        }

        void materials() {
            Obj d = doc();
            if (d == null) return;
            MaterialIterator[] walk = new MaterialIterator[1];
            if (!s.call(d + ".getLegacyMaterialIterator()", d.life,
                        () -> walk[0] = ((VandrileDoc) d.ref).getLegacyMaterialIterator())
                    || walk[0] == null)
                return;
            Obj w = s.add(WALK, walk[0], d, true);
            walkOn(w);
        }

        void walkOn() {
            Obj w = s.pick(WALK);
            if (w != null) walkOn(w);
        }

        private void walkOn(Obj w) {
            MaterialIterator walk = (MaterialIterator) w.ref;
            int steps = r.nextInt(4);
            for (int i = 0; i < steps; ++i) {
                AttributeSet[] next = new AttributeSet[1];
                if (!s.call(w + ".next()", w.life, () -> {
                        if (walk.hasNext()) next[0] = walk.next();
                    }))
                    return;
                // A view of the walk's: it goes with the walk.
                if (next[0] != null) view(next[0], w, false);
            }
            if (r.nextBoolean() && s.call(w + ".jniDelete()", again(w), walk::jniDelete))
                s.freed(w);
        }

        void tetradMaterial() {
            Obj d = s.pick(TETRAD_DOC);
            if (d == null) return;
            AttributeSet[] made = new AttributeSet[1];
            if (s.call(d + ".jniCreateMaterial()", d.life,
                        () -> made[0] = ((TetradDoc) d.ref).jniCreateMaterial()))
                view(made[0], d, false);
        }

        void delete() {
            Obj d = doc();
            if (d == null) return;
            Runnable delete = d.kind == TOUGH_DOC ? ((ToughDoc) d.ref)::jniDelete
                                                  : ((TetradDoc) d.ref)::jniDelete;
            if (s.call(d + ".jniDelete()", again(d), delete::run)) s.freed(d);
        }

        void clear() {
            Obj d = doc();
            if (d == null) return;
            if (!s.call(d + ".removeLegacyCxxData()", d.life,
                        ((VandrileDoc) d.ref)::removeLegacyCxxData))
                return;
            // The grid, the global set and the materials go; what else is not the
            // model's to say.
            docGridGone(d, STALE);
            s.endOwned(d, UNSURE);
        }

        void initAgain() {
            Obj d = doc();
            if (d == null) return;
            Runnable init = d.kind == TOUGH_DOC ? ((ToughDoc) d.ref)::jniInit
                                                : ((TetradDoc) d.ref)::jniInit;
            if (!s.call(d + ".jniInit() again", again(d), init::run)) return;
            docGridGone(d, STALE);
            d.model = null;
            s.endOwned(d, d.kind == TETRAD_DOC ? STALE : UNSURE);
            d.life = LIVE;
            d.javaOwned = true;
        }

        void readAgain() {
            Obj d = doc();
            if (d == null) return;
            boolean tough = d.kind == TOUGH_DOC;
            String path = tough ? toughFixture() : tetradFixture();
            if (!s.call(d + ".readLegacyModel(" + path.substring(path.lastIndexOf('/') + 1) + ")",
                        d.life, () -> {
                            expect(SequenceOpsModels.read(d.ref, path, r) == 0, "the fixture reads");
                        }))
                return;
            docGridGone(d, UNSURE);
            d.model = null;
            s.endOwned(d, UNSURE);
        }

        void module() {
            Obj d = s.pick(TOUGH_DOC);
            if (d == null) return;
            AbstractEOS[] found = new AbstractEOS[1];
            if (s.call(d + ".getLegacyEOS()", d.life,
                        () -> found[0] = ((ToughDoc) d.ref).getLegacyEOS())
                    && found[0] != null)
                s.add(MODULE, found[0], d, false).same = d.same;
        }

        void extraCell() {
            Obj d = s.pick(TOUGH_DOC);
            if (d == null) return;
            ExtraCell[] found = new ExtraCell[1];
            int[] id = {0};
            if (s.call(d + ".getLegacyExtraCell(a cell after the grid's)", d.life, () -> {
                    ToughDoc doc = (ToughDoc) d.ref;
                    GridRect grid = doc.getLegacyGrid();
                    int cells = grid == null ? 0 : grid.getNumCells();
                    id[0] = cells + r.nextInt(doc.getLegacyExtraCellCount() + 2);
                    found[0] = doc.getLegacyExtraCell(id[0]);
                }) && found[0] != null)
                s.add(EXTRA, found[0], d, false).same = d.same + ":" + id[0];
        }

        void model() {
            Obj d = doc();
            if (d == null) return;
            ResMod[] found = new ResMod[1];
            if (s.call(d + ".getLegacyModel()", d.life,
                        () -> found[0] = ((VandrileDoc) d.ref).getLegacyModel())
                    && found[0] != null && found[0].d_peerObj != 0)
                s.add(RESMOD, found[0], d, false).model = CallSequences.modelOf(d);
        }
    }

    // Extra cells, connections, modules, TOUGHREACT lists and reservoir models
    // ---------------

    private final class OtherOps {
        void makeExtra() {
            Obj template = s.pickMostlyLive(SET);
            if (template == null) return;
            ExtraCell cell = new ExtraCell();
            if (!s.call("new extra cell on " + template, argLife(template),
                        () -> cell.jniCreate(set(template)), IAE))
                return;
            template.usedAsParent = true;
            s.add(EXTRA, cell, null, true);
        }

        void extraSet() {
            Obj e = s.pick(EXTRA);
            if (e == null) return;
            AttributeSet[] read = new AttributeSet[1];
            if (s.call(e + ".getAttributes()", e.life,
                        () -> read[0] = ((ExtraCell) e.ref).getAttributes()))
                view(read[0], e, false);
        }

        void extraGive() {
            Obj e = s.pick(EXTRA);
            Obj given = s.pickMostlyLive(SET);
            if (e == null || given == null) return;
            boolean owned = given.javaOwned && given.life == LIVE;
            Life life = combine(e.life, owned ? LIVE : argLife(given));
            if (!owned) life = combine(life, UNSURE);
            if (!s.call(e + ".setAttributes(" + given + ")", life,
                        () -> ((ExtraCell) e.ref).setAttributes(set(given)), IAE))
                return;
            List<Obj> extras = sameAs(e);
            for (Obj o : new ArrayList<>(s.pool))
                if (o.kind == SET && extras.contains(o.owner) && o != given) s.end(o, UNSURE);
            if (!owned) return;
            given.javaOwned = false;
            s.endOwned(given, UNSURE);
            given.owner = e;
        }

        void connect() {
            ConnectionEx c = new ConnectionEx();
            Object first = anyCell();
            Object second = anyCell();
            Obj extra = s.pick(EXTRA);
            Life ends = argLife(lifeHolder(first), lifeHolder(second));
            s.call("new connection", LIVE, c::jniCreate);
            Obj o = s.add(CONNECTION, c, null, true);
            int index = r.nextInt(5);
            if (!s.call(o + ".init(" + index + ", " + lifeHolder(first) + ", " + lifeHolder(second)
                                + ")",
                        combine(ends, UNSURE),
                        ()
                                -> c.init(index, first, second, 1, 1.5, 0.1, 0.2, 0.3, 0.4),
                        IAE, NullPointerException.class)) {
                // A connection that joins no cells refuses its reads.
                o.life = UNSURE;
                return;
            }
            if (extra == null || r.nextInt(4) == 0) return;
            if (s.call(extra + ".addConnection(" + o + ")", combine(extra.life, UNSURE),
                        () -> ((ExtraCell) extra.ref).addConnection(c), IAE)) {
                o.javaOwned = false;
                o.owner = extra;
            }
        }

        void readConnection() {
            Obj o = s.pick(CONNECTION);
            if (o == null) return;
            s.call(o + " read", o.life, () -> {
                ConnectionEx c = (ConnectionEx) o.ref;
                c.getId1();
                c.getId2();
                expect(c.getArea() == 1.5, o + "'s area");
            });
        }

        void removeConnections() {
            Obj e = s.pick(EXTRA);
            if (e == null) return;
            if (s.call(e + ".removeAllConnections()", e.life,
                        ((ExtraCell) e.ref)::removeAllConnections))
                for (Obj same : sameAs(e))
                    for (Obj o : new ArrayList<>(s.pool))
                        if (o.owner == same) s.end(o, o.kind == CONNECTION ? STALE : UNSURE);
        }

        void destroyExtra() {
            Obj e = s.pick(EXTRA);
            if (e == null) return;
            if (!e.javaOwned) {
                s.call(e + ".jniDestroy() (a view)", argLife(e), ((ExtraCell) e.ref)::jniDestroy,
                        IAE, ISE);
                return;
            }
            if (s.call(e + ".jniDestroy()", again(e), ((ExtraCell) e.ref)::jniDestroy)) s.freed(e);
        }

        void makeModule() {
            AbstractEOS module;
            int k = r.nextInt(4);
            module = k == 0  ? new EOS1()
                    : k == 1 ? new EOS3()
                    : k == 2 ? new TMVOC()
                             : new HYDRATE();
            s.call("new " + module.getClass().getSimpleName(), LIVE, () -> {
                if (module instanceof EOS1 m)
                    m.create();
                else if (module instanceof EOS3 m)
                    m.create();
                else if (module instanceof TMVOC m)
                    m.create();
                else
                    ((HYDRATE) module).create();
            });
            s.add(MODULE, module, null, true);
        }

        void react() {
            Obj m = s.pick(MODULE);
            if (m == null) return;
            T2React[] found = new T2React[1];
            long[] before = new long[1];
            boolean create = r.nextInt(3) == 0;
            if (!s.call(m + (create ? ".createT2React(), then getT2React()" : ".getT2React()"),
                        m.life, () -> {
                            AbstractEOS module = (AbstractEOS) m.ref;
                            if (create) {
                                before[0] = handleOf(module.getT2React());
                                module.createT2React();
                            }
                            found[0] = module.getT2React();
                        }))
                return;
            if (create) dropped(m, before[0], handleOf(found[0]));
            if (found[0] != null && found[0].d_peerObj != 0) s.add(REACT, found[0], m, false);
        }

        private static long handleOf(T2React model) {
            return model == null ? 0 : model.d_peerObj;
        }

        /**
         * The module's model went from the one of handle `before` to that of `after`: a model it
         * dropped is freed unless it moved to another module first, and a model that moved away
         * left what was read through this module stale (moved), so everything read through the
         * module's models before goes stale, and so does the object on the dropped model (one
         * given to the module) with what was read through it.
         */
        private void dropped(Obj module, long before, long after) {
            if (before == 0 || before == after) return;
            List<Obj> gone = new ArrayList<>();
            for (Obj same : sameAs(module))
                for (Obj o : s.pool)
                    if (o.kind == REACT && o.owner == same) gone.add(o);
            for (Obj o : s.pool)
                if (o.kind == REACT && ((T2React) o.ref).d_peerObj == before && !gone.contains(o))
                    gone.add(o);
            for (Obj o : gone) s.end(o, STALE);
        }

        void moveReact() {
            Obj to = s.pick(MODULE);
            Obj model = r.nextInt(5) == 0 ? null : s.pick(REACT);
            if (to == null) return;
            long[] before = new long[1];
            long[] after = new long[1];
            if (model == null) {
                // Detached: the model the module held is dropped.
                if (s.call(to + ".setT2React(null)", to.life, () -> {
                        AbstractEOS module = (AbstractEOS) to.ref;
                        before[0] = handleOf(module.getT2React());
                        module.setT2React(null);
                        after[0] = handleOf(module.getT2React());
                    }))
                    dropped(to, before[0], after[0]);
                return;
            }
            Life life = combine(to.life, argLife(model));
            boolean done = s.call(to + ".setT2React(" + model + ")", combine(life, UNSURE), () -> {
                AbstractEOS module = (AbstractEOS) to.ref;
                before[0] = handleOf(module.getT2React());
                module.setT2React((T2React) model.ref);
                after[0] = handleOf(module.getT2React());
            }, IAE);
            if (!done) return;
            // A model given to another module is that module's: what was read through its former
            // holder goes stale, and the object given becomes a view of the new holder, whose
            // reads answer that same handle. Whether the module took the model is the module's
            // to say (a TMVOC takes none), so the object stays a view of the module it was read
            // through or of any module it was given to: the model and what was read through each
            // of them (other objects on the same model among them) stay unsure from now on. The
            // model the module held before, replaced, is dropped.
            if (model.owner != null && !model.holders.contains(model.owner))
                model.holders.add(model.owner);
            if (!model.holders.contains(to)) model.holders.add(to);
            model.owner = null;
            s.endOwned(model, UNSURE);
            for (Obj holder : model.holders)
                for (Obj same : sameAs(holder)) s.endOwned(same, UNSURE);
            model.life = combine(model.life, UNSURE);
            dropped(to, before[0], after[0]);
        }

        void globals() {
            Obj t = s.pick(REACT);
            if (t == null) return;
            AttributeSet[] read = new AttributeSet[1];
            boolean nullAttr = r.nextInt(4) == 0;
            if (s.call(t + (nullAttr ? ".getNullAttr()" : ".getGlobals()"), t.life,
                        ()
                                -> read[0] = nullAttr ? ((T2React) t.ref).getNullAttr()
                                                      : ((T2React) t.ref).getGlobals()))
                view(read[0], t, false);
        }

        void zones() {
            Obj t = s.pick(REACT);
            if (t == null) return;
            AttrVector[] list = new AttrVector[1];
            int kind = r.nextInt(5) - (r.nextInt(10) == 0 ? 1 : 0);
            boolean comps = r.nextBoolean();
            if (s.call(t + (comps ? ".getChemComps(" : ".getZones(") + kind + ")", t.life,
                        ()
                                -> list[0] = comps ? ((T2React) t.ref).getChemComps(kind)
                                                   : ((T2React) t.ref).getZones(kind),
                        IAE, OUT)
                    && list[0] != null)
                s.add(LIST, list[0], t, false);
        }

        void listAdd() {
            Obj l = s.pick(LIST);
            Obj set = s.pickMostlyLive(SET);
            if (l == null || set == null) return;
            s.call(l + ".add(" + set + ")", combine(l.life, argLife(set)),
                    () -> ((AttrVector) l.ref).add(set(set)), IAE);
        }

        void listGet() {
            Obj l = s.pick(LIST);
            if (l == null) return;
            AttributeSet[] read = new AttributeSet[1];
            int[] at = {0};
            if (s.call(l + ".get(any)", l.life, () -> {
                    AttrVector list = (AttrVector) l.ref;
                    int size = list.size();
                    if (size == 0) return;
                    at[0] = r.nextInt(size);
                    read[0] = list.get(at[0]);
                }))
                view(read[0], l, true);
        }

        void listRemove() {
            Obj l = s.pick(LIST);
            if (l == null) return;
            s.call(l + ".remove(0)", l.life, () -> {
                AttrVector list = (AttrVector) l.ref;
                if (list.size() > 0) list.remove(0);
            });
        }

        void mapEntry() {
            Obj t = s.pick(REACT);
            Obj zone = s.pickMostlyLive(SET);
            Obj comp = s.pickMostlyLive(SET);
            Obj entry = s.pickMostlyLive(SET);
            if (t == null || zone == null || comp == null || entry == null) return;
            Life life = combine(combine(t.life, argLife(zone, comp, entry)), UNSURE);
            s.call(t + ".setMapEntry(" + zone + ", " + comp + ", " + entry + "), then get",
                    life, () -> {
                        T2React model = (T2React) t.ref;
                        model.setMapEntry(set(zone), set(comp), set(entry));
                        AttributeSet read = model.getMapEntry(set(zone), set(comp));
                        if (read != null) view(read, t, true);
                        if (r.nextBoolean()) model.removeMapEntry(set(zone), set(comp));
                    }, IAE);
        }

        void addMechs() {
            Obj t = s.pick(REACT);
            Obj mineral = s.pickMostlyLive(SET);
            if (t == null || mineral == null) return;
            AttrVector[] list = new AttrVector[1];
            Life life = combine(t.life, argLife(mineral));
            if (s.call(t + ".createAddMechs(" + mineral + "), then getAddMechs",
                        combine(life, UNSURE),
                        ()
                                -> {
                            T2React model = (T2React) t.ref;
                            model.createAddMechs(set(mineral));
                            list[0] = model.getAddMechs(set(mineral));
                        },
                        IAE)
                    && list[0] != null)
                s.add(LIST, list[0], t, false);
        }

        void compBC() {
            Obj m = s.pick(MODULE);
            Obj holder = s.pickMostlyLive(SET);
            Obj attrs = s.pickMostlyLive(SET);
            if (m == null || holder == null || attrs == null) return;
            int i = r.nextInt(3);
            Life life = combine(m.life, argLife(holder, attrs));
            s.call(m + ".setCompBCAttr(" + holder + ", " + i + ", " + attrs + "), then get",
                    combine(life, UNSURE), () -> {
                        AbstractEOS module = (AbstractEOS) m.ref;
                        module.setCompBCAttr(set(holder), i, set(attrs));
                        view(module.getCompBCAttr(set(holder), i), holder, true);
                    }, IAE, OUT);
        }

        void moduleState() {
            Obj m = s.pick(MODULE);
            Obj holder = s.pickMostlyLive(SET);
            if (m == null || holder == null) return;
            Life life = combine(m.life, argLife(holder));
            s.call(m + ".initAllVars(" + holder + ")", combine(life, UNSURE),
                    () -> ((AbstractEOS) m.ref).initAllVars(set(holder)), IAE);
        }

        void deleteModule() {
            Obj m = s.pick(MODULE);
            if (m == null) return;
            if (!m.javaOwned) {
                s.call(m + ".delete() (a view)", argLife(m), ((AbstractEOS) m.ref)::delete, IAE,
                        ISE);
                return;
            }
            if (s.call(m + ".delete()", again(m), ((AbstractEOS) m.ref)::delete)) s.freed(m);
        }

        void makeResMod() {
            ResMod model = new ResMod();
            s.call("new reservoir model (a unit cube)", LIVE, () -> {
                model.jniInit();
                double[][] squares = {
                        {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0},
                        {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
                        {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1},
                        {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0},
                        {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0},
                        {1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1},
                };
                for (int i = 0; i < squares.length; ++i) model.addFace(i + 1, squares[i], false);
            });
            s.add(RESMOD, model, null, true);
        }

        void pickFaces() {
            Obj m = s.pick(RESMOD);
            if (m == null) return;
            Object[][] hits = new Object[1][];
            double x = 0.1 + 0.8 * r.nextDouble();
            if (!s.call(m + ".pickFaces(through x = " + x + ")", m.life,
                        () -> hits[0] = ((ResMod) m.ref).pickFaces(x, 0.5, -1, x, 0.5, 2)))
                return;
            for (Face face : (Face[]) hits[0][1]) s.add(FACE, face, m, true);
        }

        void removeFace() {
            Obj m = s.pick(RESMOD);
            Obj f = s.pick(FACE);
            if (m == null || f == null) return;
            // A face picked through another view of the same document's model is the model's own.
            boolean own = f.owner != null && f.owner.model == m.model;
            Life life = combine(m.life, argLife(f));
            if (!own) life = combine(life, UNSURE);
            String text = m + ".removeFace(" + f + (own ? ")" : ") (another model's face)");
            if (!s.call(text, life,
                        ()
                                -> ((ResMod) m.ref)
                                           .removeFace((Face) f.ref, null, r.nextBoolean(),
                                                   r.nextBoolean()),
                        IAE))
                return;
            if (f.owner != null) s.reshaped(f.owner);
            s.reshaped(m);
        }

        void deleteResMod() {
            Obj m = s.pick(RESMOD);
            if (m == null) return;
            if (!m.javaOwned) {
                s.call(m + ".jniDelete() (a view)", argLife(m), ((ResMod) m.ref)::jniDelete, IAE,
                        ISE);
                return;
            }
            if (!s.call(m + ".jniDelete()", again(m), ((ResMod) m.ref)::jniDelete)) return;
            // The faces' handles stay the Java objects' to free; the entities went.
            for (Obj o : s.pool)
                if (o.owner == m && o.kind == FACE && o.life == LIVE) o.life = UNSURE;
            s.freed(m);
        }
    }
}
