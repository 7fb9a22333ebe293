package quenvale.scene3d.nativebuffered;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.LongSupplier;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.KeyedObject;
import quenvale.io.nativexfer.NativeManager;
import quenvale.io.nativexfer.ObjectRef;
import vandrile.core.LeakAccount;
import vandrile.core.NativeAllocations;

/**
 * One seeded call sequence of scene objects through the command bridge, and its model. The pool
 * holds what the sequence made: scenes, cameras, labels and text renderers, panels, layouts and
 * components, actors and displays, materials, pictures, render buffers and files, each live until
 * Java deletes it, then stale. Each call is a batch of its own, run on the thread that owns the
 * sequence's window (its render thread), so that its outcome is the call's alone:
 *
 * <ul>
 *   <li>a call on a stale object raises IllegalStateException, and a delete of it writes nothing;
 *   <li>a link read back right after it was made names what was linked, and a link refused
 *       leaves the link read before it;
 *   <li>a value written through a setter of the table {@link #SETTERS} reads back as written;
 *   <li>any call may be refused, with arguments of another class, stale, null, out of range or at
 *       an edge, only as IllegalArgumentException, IllegalStateException, IndexOutOfBoundsException
 *       or the library's plain Exception (a render that failed), never otherwise, and the address
 *       sanitizer decides the rest.
 * </ul>
 */
final class SceneSequences implements LeakAccount.Sequence {
    /** What a failed seed reports: the call and the model's reason. */
    static final class Disagreement extends AssertionError {
        Disagreement(String message, Throwable cause) {
            super(message, cause);
        }
    }

    /** The classes the sequence makes, with how each is made. */
    private static final Map<String, java.util.function.Function<CommandBuffer, KeyedObject>>
            MAKERS = new TreeMap<>();

    static {
        MAKERS.put("ModelScene", ModelScene::new);
        MAKERS.put("Scene", Scene::new);
        MAKERS.put("OrthoCamera", OrthoCamera::new);
        MAKERS.put("PerspectiveCamera", PerspectiveCamera::new);
        MAKERS.put("StringRenderer", StringRenderer::new);
        MAKERS.put("TextRenderer", TextRenderer::new);
        MAKERS.put("RenderPanel", RenderPanel::new);
        MAKERS.put("QuickSaveRestoreLayer", QuickSaveRestoreLayer::new);
        MAKERS.put("BoxLayout", BoxLayout::new);
        MAKERS.put("OverlayLayout", OverlayLayout::new);
        MAKERS.put("ClearableBackground", ClearableBackground::new);
        MAKERS.put("GradientBG", GradientBG::new);
        MAKERS.put("SceneRenderer", SceneRenderer::new);
        MAKERS.put("AxesScene", AxesScene::new);
        MAKERS.put("GenericActor", GenericActor::new);
        MAKERS.put("GeomDisplay", GeomDisplay::new);
        MAKERS.put("NativeMaterial", NativeMaterial::new);
        MAKERS.put("OriginDisp", OriginDisp::new);
        MAKERS.put("GridSnapperDisp", GridSnapperDisp::new);
        MAKERS.put("RasterObj", RasterObj::new);
        MAKERS.put("NativeImage", NativeImage::new);
        MAKERS.put("BoundsCalculator", BoundsCalculator::new);
        MAKERS.put("SceneRenderOptions", SceneRenderOptions::new);
        MAKERS.put("RenderBuffer", RenderBuffer::new);
        MAKERS.put("RenderFile", RenderFile::new);
    }

    /**
     * An object the library made and handed to Java without a key (a surface's own root panel,
     * say), which the sequence connects to a key of its own, as the application connects a peer
     * of its own, so that the bridge lets it go once the key is deleted.
     */
    static final class Handed implements KeyedObject {
        private final int key;
        final int classKey;
        private boolean deleted;

        Handed(int key, int classKey) {
            this.key = key;
            this.classKey = classKey;
        }

        @Override
        public int key() {
            return key;
        }

        /** Writes the delete once; a second delete writes nothing. */
        void delete(CommandBuffer out) {
            if (deleted) return;
            deleted = true;
            out.delete(key);
        }
    }

    /** An object of the pool and its life as the model knows it. */
    static final class Obj {
        final int number;
        final KeyedObject ref;
        /** Deleted by Java: every call on it is refused as stale. */
        boolean deleted;
        /**
         * Made before the sequence and kept after it (the thread's window, a picture shared with
         * another thread): never deleted by the sequence, and the shared picture never changed.
         */
        final boolean fixed;

        Obj(int number, KeyedObject ref, boolean fixed) {
            this.number = number;
            this.ref = ref;
            this.fixed = fixed;
        }

        String className() {
            if (ref instanceof Handed handed) return "Handed(class key " + handed.classKey + ")";
            return ref.getClass().getSimpleName();
        }

        @Override
        public String toString() {
            return className() + "#" + number + (deleted ? "(deleted)" : "");
        }
    }

    /**
     * The writers of each class's dispatch table, by the interface that declares them (the
     * command bridge's classes), found by reflection once.
     */
    static final Map<Class<?>, List<Method>> WRITERS = writers();

    private static Map<Class<?>, List<Method>> writers() {
        Map<Class<?>, List<Method>> writers = new TreeMap<>(Comparator.comparing(Class::getName));
        for (Class<?> table : DispatchIndices.class.getDeclaredClasses()) {
            List<Method> methods = new ArrayList<>();
            for (Method m : table.getDeclaredMethods()) {
                Class<?>[] p = m.getParameterTypes();
                if (!Modifier.isStatic(m.getModifiers()) || m.getName().startsWith("read")
                        || p.length == 0 || p[0] != CommandBuffer.class)
                    continue;
                methods.add(m);
            }
            methods.sort(Comparator.comparing(Method::getName));
            writers.put(table, methods);
        }
        return writers;
    }

    /**
     * Tables whose objects the sequences never make: the video compressors open the platform's
     * dialogs and list the system's codecs, which a headless run has none of.
     */
    static final java.util.Set<Class<?>> LEFT_OUT = java.util.Set.of(
            DispatchIndices.VideoCompressorMethods.class,
            DispatchIndices.VideoCompressorsMethods.class);

    /** Writers called, by table: the coverage table the test prints. Shared by all sequences. */
    static final Map<String, Boolean> CALLED = new ConcurrentHashMap<>();

    static String covered(Method writer) {
        return writer.getDeclaringClass().getSimpleName() + "." + writer.getName();
    }

    /**
     * The table of every scene writer: for each class of the bridge's tables, the writers called
     * and declared, then the writers never called.
     */
    static String coverageTable() {
        StringBuilder text = new StringBuilder("scene call sequences' coverage (writers called /"
                + " declared, by table):\n");
        List<String> never = new ArrayList<>();
        int called = 0;
        int declared = 0;
        for (Map.Entry<Class<?>, List<Method>> table : WRITERS.entrySet()) {
            if (table.getValue().isEmpty() || LEFT_OUT.contains(table.getKey())) continue;
            int here = 0;
            for (Method m : table.getValue()) {
                if (CALLED.containsKey(covered(m)))
                    ++here;
                else
                    never.add(covered(m));
            }
            text.append(String.format("  %-32s %3d / %3d%n", table.getKey().getSimpleName(), here,
                    table.getValue().size()));
            called += here;
            declared += table.getValue().size();
        }
        text.append(String.format("  %-32s %3d / %3d (%.1f%%)%n", "all", called, declared,
                100.0 * called / Math.max(1, declared)));
        text.append("  never called: ").append(never.isEmpty() ? "none" : never).append('\n');
        text.append("  left out: ");
        for (Class<?> table : LEFT_OUT) text.append(table.getSimpleName()).append(' ');
        text.append("(the video compressors: platform dialogs and codecs)\n");
        return text.toString();
    }

    final long seed;
    final Random random;
    final boolean printCalls;
    final CommandBuffer out = new CommandBuffer(1 << 16);
    final ByteBuffer reply = CommandBuffer.replyBuffer(1 << 16);
    final List<Obj> pool = new ArrayList<>();
    final RenderWindow window;
    final Path files;
    private final List<String> trace = new ArrayList<>();
    private int made;

    /**
     * A sequence drawing through window (whose context the calling thread made: it is the
     * thread's render thread), writing its files under files, with the objects given (a picture
     * shared with another thread) in its pool as fixed objects.
     */
    SceneSequences(long seed, boolean printCalls, RenderWindow window, Path files,
            List<KeyedObject> given) {
        this.seed = seed;
        this.random = new Random(seed);
        this.printCalls = printCalls;
        this.window = window;
        this.files = files;
        pool.add(new Obj(++made, window, true));
        for (KeyedObject object : given) pool.add(new Obj(++made, object, true));
    }

    /**
     * Runs length operations, then deletes what is left in random order and balances the leak
     * account (when kept). With balanceEvery above 0 it also deletes everything and balances after
     * each balanceEvery operations, to narrow a leak down.
     */
    @Override
    public void run(int length) {
        // The window outlives the seeds: each starts it as the first did, so that a seed replays
        // alone.
        resetWindow();
        leaks = account == null ? null
                                : new LeakAccount("scene seed " + seed, account,
                                        NativeAllocations::ownBlocksSince, leakMargin);
        boolean done = false;
        try {
            for (int i = 0; i < length; ++i) {
                step();
                if (leaks != null && balanceEvery > 0 && (i + 1) % balanceEvery == 0
                        && i + 1 < length) {
                    freeAll();
                    resetWindow();
                    balance();
                }
            }
            done = true;
        } finally {
            freeAll();
        }
        if (done && leaks != null) {
            // What the window held of the sequence's (its root) goes with it.
            resetWindow();
            balance();
        }
    }

    private void resetWindow() {
        mustComplete("the window at 32 x 32, showing nothing", () -> {
            DispatchIndices.ARenderSurfaceMethods.setSize(out, window, new int[] {32, 32});
            DispatchIndices.ARenderSurfaceMethods.setRoot(out, window, null);
        });
    }

    // ---- the leak account -----------------------------------------------------------------------

    /** The leak account: the calling thread's live bytes of the library's own (null: none). */
    LongSupplier account;
    /** The bytes a balance may be over the last one. */
    long leakMargin;
    /** Operations between balances inside a seed (0: a balance at the end only). */
    int balanceEvery;
    /** Whether a failed balance writes where the blocks were allocated (the seed's second run). */
    boolean showLeaks;
    /** The balances of the account (null: none is kept). */
    private LeakAccount leaks;

    /** An operation of the sequence is about to run. */
    private void ran(String operation) {
        if (leaks != null) leaks.ran(operation);
    }

    /**
     * After everything the sequence made was deleted and the window shows nothing: the account is
     * back where the last balance left it, within the margin, or the seed fails naming the
     * operations since.
     */
    private void balance() {
        long grown = leaks.balance(showLeaks);
        if (printCalls) System.err.printf("  balance: %d bytes%n", grown);
        trace.add("-- balanced (" + grown + " bytes) --");
    }

    private void step() {
        int draw = random.nextInt(100);
        if (draw < 14 || pool.size() < 4)
            make();
        else if (draw < 24)
            delete();
        else if (draw < 36)
            link();
        else if (draw < 46)
            setAndReadBack();
        else if (draw < 50)
            draw();
        else if (draw < 54)
            drawKnown();
        else
            anyWriter();
        if (pool.size() > 120)
            pool.removeIf(o -> o.deleted && random.nextBoolean());
    }

    /** Deletes every live object the sequence made, in random order; each must complete. */
    void freeAll() {
        List<Obj> live = new ArrayList<>();
        for (Obj o : pool)
            if (!o.deleted && !o.fixed) live.add(o);
        java.util.Collections.shuffle(live, random);
        for (Obj o : live) {
            String text = "delete " + o + " (end of the sequence)";
            Throwable thrown = runBatch(text, () -> delete(o.ref));
            if (thrown != null) throw new Disagreement(text + ": " + thrown, thrown);
            o.deleted = true;
        }
    }

    private void delete(KeyedObject object) {
        if (object instanceof IObject o)
            o.delete(out);
        else if (object instanceof Handed handed)
            handed.delete(out);
        else
            ((NativeBox) object).delete(out);
    }

    /**
     * An object a reply handed over without a key joins the pool under a key of the sequence's
     * own; the bridge keeps it parked until then.
     */
    private int adopt(ObjectRef ref) {
        if (ref == null || ref.isNone() || ref.objectKey() != 0)
            return ref == null ? 0 : ref.objectKey();
        Handed handed = new Handed(NativeManager.newObjectKey(), ref.classKey());
        mustComplete("connect the object handed over at " + Long.toHexString(ref.address())
                        + " to key " + handed.key(),
                () -> out.connectPeers(ref.classKey(), handed.key(), ref.address()));
        Obj o = add(handed);
        trace.set(trace.size() - 1, trace.get(trace.size() - 1) + " => " + o);
        return handed.key();
    }

    // ---- the pool -------------------------------------------------------------------------------

    private Obj pick(java.util.function.Predicate<Obj> which) {
        List<Obj> found = new ArrayList<>();
        for (Obj o : pool)
            if (which.test(o)) found.add(o);
        return found.isEmpty() ? null : found.get(random.nextInt(found.size()));
    }

    /** An object of the class, mostly a live one (null: none in the pool). */
    private Obj pickOf(Class<?> type) {
        if (random.nextInt(8) != 0) {
            Obj live = pick(o -> type.isInstance(o.ref) && !o.deleted);
            if (live != null) return live;
        }
        return pick(o -> type.isInstance(o.ref));
    }

    private Obj add(KeyedObject ref) {
        Obj o = new Obj(++made, ref, false);
        pool.add(o);
        return o;
    }

    // ---- running a call -------------------------------------------------------------------------

    /**
     * Writes and runs one batch, answering what it threw (null: it completed). Only the refusals
     * the bindings promise come back; anything else fails the seed here.
     */
    private Throwable runBatch(String text, Runnable write) {
        trace.add(text);
        if (printCalls) {
            System.err.println("  " + text);
            System.err.flush();
        }
        Throwable thrown = null;
        try {
            write.run();
            reply.clear();
            out.run(reply);
            reply.rewind();
        } catch (AssertionError e) {
            throw e;
        } catch (Throwable e) {
            thrown = e;
            // A batch refused before anything ran keeps its commands; a sequence writes the next
            // call afresh.
            out.clear();
        }
        if (thrown == null) return null;
        trace.set(trace.size() - 1, text + " -> " + thrown.getClass().getSimpleName() + ": "
                        + thrown.getMessage());
        if (printCalls) System.err.println("    -> " + thrown);
        if (thrown instanceof IllegalArgumentException || thrown instanceof IllegalStateException
                || thrown instanceof IndexOutOfBoundsException
                || thrown.getClass() == Exception.class)
            return thrown;
        throw new Disagreement(text + ": a refusal of a kind the bindings never raise: " + thrown,
                thrown);
    }

    /** The call must complete. */
    private void mustComplete(String text, Runnable write) {
        Throwable thrown = runBatch(text, write);
        if (thrown != null) throw new Disagreement(text + ": refused: " + thrown, thrown);
    }

    /** A call on o (or naming o) once deleted must be refused as stale. */
    private Throwable callOn(Obj o, String text, Runnable write) {
        Throwable thrown = runBatch(text, write);
        if (o != null && o.deleted && !(thrown instanceof IllegalStateException))
            throw new Disagreement(text + ": a call on a deleted object "
                            + (thrown == null ? "completed" : "raised " + thrown),
                    thrown);
        return thrown;
    }

    @Override
    public String report(Throwable failure) {
        StringBuilder text = new StringBuilder("scene seed " + seed + " failed: " + failure + "\n");
        // The first frames of the project's own classes: where the fault met the test.
        for (Throwable at = failure; at != null; at = at.getCause()) {
            if (at != failure) text.append("  caused by ").append(at).append('\n');
            int shown = 0;
            for (StackTraceElement frame : at.getStackTrace()) {
                String name = frame.getClassName();
                if (!name.startsWith("quenvale.") && !name.startsWith("vandrile.")) continue;
                text.append("    at ").append(frame).append('\n');
                if (++shown == 4) break;
            }
        }
        int from = Math.max(0, trace.size() - 80);
        text.append("  the calls (the last ").append(trace.size() - from).append(" of ")
                .append(trace.size()).append("):\n");
        for (String line : trace.subList(from, trace.size()))
            text.append("    ").append(line).append('\n');
        return text.toString();
    }

    // ---- operations -----------------------------------------------------------------------------

    private void make() {
        List<String> names = new ArrayList<>(MAKERS.keySet());
        String name = names.get(random.nextInt(names.size()));
        ran("make " + name);
        KeyedObject[] made = new KeyedObject[1];
        mustComplete("make " + name, () -> made[0] = MAKERS.get(name).apply(out));
        Obj o = add(made[0]);
        trace.set(trace.size() - 1, trace.get(trace.size() - 1) + " => " + o);
        if (o.ref instanceof VirtualRenderSurface surface && random.nextInt(4) != 0) {
            // Most surfaces draw through the thread's window, at a small size.
            int w = 1 + random.nextInt(48);
            int h = 1 + random.nextInt(48);
            mustComplete("share " + o + " with the window, " + w + " x " + h, () -> {
                DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, surface, window);
                DispatchIndices.ARenderSurfaceMethods.setSize(out, surface, new int[] {w, h});
            });
        }
    }

    private void delete() {
        Obj o = pick(x -> !x.fixed && (!x.deleted || random.nextInt(4) == 0));
        if (o == null) return;
        ran("delete " + o.className());
        String text = "delete " + o;
        if (o.deleted) {
            // A second delete writes nothing.
            delete(o.ref);
            if (out.count() != 0) {
                out.clear();
                throw new Disagreement(text + ": a second delete wrote a command", null);
            }
            trace.add(text + " (writes nothing)");
            return;
        }
        mustComplete(text, () -> delete(o.ref));
        o.deleted = true;
    }

    /** A link made and read back; a refused one leaves what was read before. */
    private record Link(Class<?> holder, Class<?> target, String name,
            java.util.function.BiConsumer<SceneSequences, KeyedObject[]> set,
            java.util.function.BiConsumer<SceneSequences, KeyedObject> get,
            java.util.function.Function<ByteBuffer, ObjectRef> read) {}

    private static final List<Link> LINKS = List.of(
            new Link(Scene.class, Camera.class, "setCamera",
                    (s, a) -> DispatchIndices.SceneMethods.setCamera(s.out, a[0], a[1]),
                    (s, a) -> DispatchIndices.SceneMethods.getCamera(s.out, a),
                    DispatchIndices.SceneMethods::readGetCamera),
            new Link(RenderPanel.class, ILayoutManager.class, "setLayout",
                    (s, a) -> DispatchIndices.RenderPanelMethods.setLayout(s.out, a[0], a[1]),
                    (s, a) -> DispatchIndices.RenderPanelMethods.getLayout(s.out, a),
                    DispatchIndices.RenderPanelMethods::readGetLayout),
            new Link(ARenderSurface.class, IRenderComponent.class, "setRoot",
                    (s, a) -> DispatchIndices.ARenderSurfaceMethods.setRoot(s.out, a[0], a[1]),
                    (s, a) -> DispatchIndices.ARenderSurfaceMethods.getRoot(s.out, a),
                    DispatchIndices.ARenderSurfaceMethods::readGetRoot),
            new Link(RasterObj.class, NativeImage.class, "setImage",
                    (s, a) -> DispatchIndices.RasterObjMethods.setImage(s.out, a[0], a[1]),
                    (s, a) -> DispatchIndices.RasterObjMethods.getImage(s.out, a),
                    DispatchIndices.RasterObjMethods::readGetImage));

    /** Links of scene objects that are not read back: made, refused or unmade, any order. */
    private void link() {
        if (random.nextInt(3) == 0) {
            linkReadBack();
            return;
        }
        Obj a;
        Obj b;
        switch (random.nextInt(9)) {
            case 0 -> {
                a = pickOf(ModelScene.class);
                b = pickOf(random.nextBoolean() ? ISceneObject.class : IRenderable.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                boolean add = random.nextInt(3) != 0;
                boolean objects = b.ref instanceof ISceneObject;
                callOn(a, (add ? "add " : "remove ") + b + " to " + a, () -> {
                    if (objects && add)
                        DispatchIndices.ModelSceneMethods.addSceneObjects(
                                out, a.ref, new KeyedObject[] {b.ref});
                    else if (objects)
                        DispatchIndices.ModelSceneMethods.removeSceneObjects(
                                out, a.ref, new KeyedObject[] {b.ref});
                    else if (add)
                        DispatchIndices.ModelSceneMethods.addRenderables(
                                out, a.ref, new KeyedObject[] {b.ref});
                    else
                        DispatchIndices.ModelSceneMethods.removeRenderables(
                                out, a.ref, new KeyedObject[] {b.ref});
                });
            }
            case 1 -> {
                a = pickOf(SceneRenderer.class);
                b = pickOf(IRenderable.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                boolean add = random.nextInt(3) != 0;
                callOn(a, (add ? "addObject " : "removeObject ") + b + " to " + a, () -> {
                    if (add)
                        DispatchIndices.SceneRendererMethods.addObject(out, a.ref, b.ref);
                    else
                        DispatchIndices.SceneRendererMethods.removeObject(out, a.ref, b.ref);
                });
            }
            case 2 -> {
                a = pickOf(SceneRenderer.class);
                b = pickOf(Camera.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                callOn(a, "renderer " + a + " setCamera " + b,
                        () -> DispatchIndices.SceneRendererMethods.setCamera(out, a.ref, b.ref));
            }
            case 3 -> {
                a = pickOf(BoxLayout.class);
                b = pickOf(IRenderComponent.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                boolean add = random.nextInt(3) != 0;
                int weight = random.nextInt(3);
                int fill = random.nextInt(4);
                callOn(a, (add ? "box add " : "box remove ") + b + " to " + a, () -> {
                    if (add)
                        DispatchIndices.BoxLayoutMethods.add(out, a.ref, b.ref, weight, fill);
                    else
                        DispatchIndices.BoxLayoutMethods.remove(out, a.ref, b.ref);
                });
            }
            case 4 -> {
                a = pickOf(OverlayLayout.class);
                b = pickOf(IRenderComponent.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                boolean add = random.nextInt(3) != 0;
                callOn(a, (add ? "overlay add " : "overlay remove ") + b + " to " + a, () -> {
                    if (add)
                        DispatchIndices.OverlayLayoutMethods.add(out, a.ref, b.ref, 0, 1, 1);
                    else
                        DispatchIndices.OverlayLayoutMethods.remove(out, a.ref, b.ref);
                });
            }
            case 5 -> {
                a = pickOf(StringRenderer.class);
                b = pickOf(random.nextBoolean() ? IRenderable.class : ISceneObject.class);
                if (a == null) return;
                ranLink(a, b);
                Obj anchor = b;
                callOn(a, "label " + a + " setAnchor " + anchor,
                        () -> DispatchIndices.StringRendererMethods.setAnchor(out, a.ref,
                                new double[] {0, 0, 0}, anchor == null ? null : anchor.ref));
            }
            case 6 -> {
                a = pickOf(StringRenderer.class);
                b = pickOf(TextRenderer.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                callOn(a, "label " + a + " setTextRenderer " + b,
                        () -> DispatchIndices.StringRendererMethods.setTextRenderer(
                                out, a.ref, b.ref));
            }
            case 7 -> {
                a = pickOf(Camera.class);
                b = random.nextInt(4) == 0 ? null : pickOf(Camera.class);
                if (a == null) return;
                ranLink(a, b);
                Obj other = b;
                callOn(a, "camera " + a + " setLinkedCamera " + other,
                        () -> DispatchIndices.CameraMethods.setLinkedCamera(out, a.ref,
                                other == null ? null : other.ref));
            }
            default -> {
                a = pickOf(TextRenderer.class);
                b = pickOf(random.nextBoolean() ? Camera.class : ARenderSurface.class);
                if (a == null || b == null) return;
                ranLink(a, b);
                callOn(a, "text renderer " + a + " given " + b, () -> {
                    if (b.ref instanceof Camera)
                        DispatchIndices.TextRendererMethods.setCamera(out, a.ref, b.ref);
                    else
                        DispatchIndices.TextRendererMethods.setSurface(out, a.ref, b.ref);
                });
            }
        }
    }

    private void ranLink(Obj a, Obj b) {
        ran("link " + a.className() + " to " + (b == null ? "none" : b.className()));
    }

    private void linkReadBack() {
        Link link = LINKS.get(random.nextInt(LINKS.size()));
        Obj holder = pickOf(link.holder());
        if (holder == null || holder.fixed && !(holder.ref instanceof RenderWindow)) return;
        ran(link.name() + " of " + holder.className() + ", read back");
        Obj target = random.nextInt(6) == 0 ? null : pickOf(link.target());
        KeyedObject given = target == null ? null : target.ref;
        ObjectRef[] before = new ObjectRef[1];
        int beforeKey = 0;
        Throwable read = callOn(holder, "read " + link.name() + " of " + holder, () -> {
            link.get().accept(this, holder.ref);
        });
        if (read == null) {
            before[0] = link.read().apply(reply);
            beforeKey = adopt(before[0]);
        }
        Throwable thrown = callOn(holder, link.name() + " of " + holder + " to " + target,
                () -> link.set().accept(this, new KeyedObject[] {holder.ref, given}));
        if (holder.deleted) return;
        mustComplete("read " + link.name() + " of " + holder + " again",
                () -> link.get().accept(this, holder.ref));
        ObjectRef after = link.read().apply(reply);
        int afterKey = adopt(after);
        if (thrown == null) {
            // A link to a deleted object either is refused or links nothing (a scene given the
            // key of no camera is left without one): never to what the key named.
            int expected = given == null || target.deleted ? 0 : given.key();
            if (after.objectKey() != expected)
                throw new Disagreement(link.name() + " of " + holder + " reads key "
                                + after.objectKey() + " after it was given " + target
                                + " (key " + expected + ")",
                        null);
        } else if (before[0] != null && afterKey != beforeKey) {
            throw new Disagreement("a refused " + link.name() + " of " + holder
                            + " changed the link from key " + beforeKey + " to " + afterKey,
                    thrown);
        }
    }

    /** A setter whose value a getter reads back as written, for values in range. */
    private record Setter(Class<?> type, String name,
            java.util.function.BiConsumer<SceneSequences, Object[]> set,
            java.util.function.BiConsumer<SceneSequences, KeyedObject> get,
            java.util.function.Function<ByteBuffer, Object> read, Supplier<Object[]> values) {}

    private static final List<Setter> SETTERS = List.of(
            new Setter(OrthoCamera.class, "height",
                    (s, a) -> DispatchIndices.OrthoCameraMethods.setHeight(
                            s.out, (KeyedObject) a[0], (Double) a[1]),
                    (s, o) -> DispatchIndices.OrthoCameraMethods.getHeight(s.out, o),
                    DispatchIndices.OrthoCameraMethods::readGetHeight,
                    () -> new Object[] {0.5, 1.0, 7.25, 1e3}),
            new Setter(GridSnapperDisp.class, "spacing",
                    (s, a) -> DispatchIndices.GridSnapperDispMethods.setSpacing(
                            s.out, (KeyedObject) a[0], (Double) a[1]),
                    (s, o) -> DispatchIndices.GridSnapperDispMethods.getSpacing(s.out, o),
                    DispatchIndices.GridSnapperDispMethods::readGetSpacing,
                    () -> new Object[] {0.25, 1.0, 10.0}),
            new Setter(OriginDisp.class, "color",
                    (s, a) -> DispatchIndices.OriginDispMethods.setColor(
                            s.out, (KeyedObject) a[0], (float[]) a[1]),
                    (s, o) -> DispatchIndices.OriginDispMethods.getColor(s.out, o),
                    DispatchIndices.OriginDispMethods::readGetColor,
                    () -> new Object[] {new float[] {1, 0, 0, 1}, new float[] {0, 0.5f, 1, 0.25f}}),
            new Setter(QuickSaveRestoreLayer.class, "saveColor",
                    (s, a) -> DispatchIndices.QuickSaveRestoreLayerMethods.setSaveColor(
                            s.out, (KeyedObject) a[0], (Boolean) a[1]),
                    (s, o) -> DispatchIndices.QuickSaveRestoreLayerMethods.isSaveColor(s.out, o),
                    DispatchIndices.QuickSaveRestoreLayerMethods::readIsSaveColor,
                    () -> new Object[] {true, false}),
            new Setter(QuickSaveRestoreLayer.class, "saveDepth",
                    (s, a) -> DispatchIndices.QuickSaveRestoreLayerMethods.setSaveDepth(
                            s.out, (KeyedObject) a[0], (Boolean) a[1]),
                    (s, o) -> DispatchIndices.QuickSaveRestoreLayerMethods.isSaveDepth(s.out, o),
                    DispatchIndices.QuickSaveRestoreLayerMethods::readIsSaveDepth,
                    () -> new Object[] {true, false}),
            new Setter(ARenderSurface.class, "size",
                    (s, a) -> DispatchIndices.ARenderSurfaceMethods.setSize(
                            s.out, (KeyedObject) a[0], (int[]) a[1]),
                    (s, o) -> DispatchIndices.ARenderSurfaceMethods.getSize(s.out, o),
                    DispatchIndices.ARenderSurfaceMethods::readGetSize,
                    () -> new Object[] {new int[] {1, 1}, new int[] {16, 9}, new int[] {48, 48}}),
            new Setter(RenderFile.class, "path",
                    (s, a) -> DispatchIndices.RenderFileMethods.setPath(
                            s.out, (KeyedObject) a[0], (String) a[1]),
                    (s, o) -> DispatchIndices.RenderFileMethods.getPath(s.out, o),
                    DispatchIndices.RenderFileMethods::readGetPath,
                    () -> new Object[] {"a.png", "b c.png", ""}),
            new Setter(SceneRenderOptions.class, "showEdges",
                    (s, a) -> DispatchIndices.SceneRenderOptionsMethods.setPropertyShowEdges(
                            s.out, (KeyedObject) a[0], (Boolean) a[1]),
                    (s, o) -> DispatchIndices.SceneRenderOptionsMethods.getPropertyShowEdges(
                            s.out, o),
                    DispatchIndices.SceneRenderOptionsMethods::readGetPropertyShowEdges,
                    () -> new Object[] {true, false}),
            new Setter(ClearableBackground.class, "enabled",
                    (s, a) -> DispatchIndices.ARenderComponentMethods.setEnabled(
                            s.out, (KeyedObject) a[0], (Boolean) a[1]),
                    (s, o) -> DispatchIndices.ARenderComponentMethods.isEnabled(s.out, o),
                    DispatchIndices.ARenderComponentMethods::readIsEnabled,
                    () -> new Object[] {true, false}));

    private void setAndReadBack() {
        Setter setter = SETTERS.get(random.nextInt(SETTERS.size()));
        Obj o = pickOf(setter.type());
        if (o == null || o.fixed) return;
        ran(setter.name() + " of " + o.className() + ", read back");
        Object[] values = setter.values().get();
        Object value = values[random.nextInt(values.length)];
        // A path is the sequence's own file.
        Object written = value instanceof String name && !name.isEmpty()
                ? files.resolve(name).toString()
                : value;
        Throwable thrown = callOn(o, setter.name() + " of " + o + " := " + show(written),
                () -> setter.set().accept(this, new Object[] {o.ref, written}));
        if (o.deleted) return;
        if (thrown != null)
            throw new Disagreement(setter.name() + " of a live " + o + " refused a value in range",
                    thrown);
        mustComplete("read " + setter.name() + " of " + o, () -> setter.get().accept(this, o.ref));
        Object read = setter.read().apply(reply);
        if (!Arrays.deepEquals(new Object[] {written}, new Object[] {read}))
            throw new Disagreement(setter.name() + " of " + o + " reads " + show(read)
                            + " after it was written " + show(written),
                    null);
    }

    private static String show(Object value) {
        if (value instanceof float[] f) return Arrays.toString(f);
        if (value instanceof int[] i) return Arrays.toString(i);
        if (value instanceof double[] d) return Arrays.toString(d);
        if (value instanceof String s) return '"' + s + '"';
        return String.valueOf(value);
    }

    /**
     * A surface drawn off screen on the thread that owns the window: a buffer drawn into pixels of
     * its own or memory Java gives, a file written, the window itself. A live surface that shares
     * the window, of a size it can hold, with a live root, draws.
     */
    private void draw() {
        Obj o = pickOf(ARenderSurface.class);
        if (o == null) return;
        ran("draw " + o.className());
        if (random.nextInt(3) == 0) {
            Obj root = pickOf(IRenderComponent.class);
            if (root != null)
                callOn(o, "setRoot of " + o + " to " + root,
                        () -> DispatchIndices.ARenderSurfaceMethods.setRoot(out, o.ref, root.ref));
        }
        int w = 1 + random.nextInt(48);
        int h = 1 + random.nextInt(48);
        int[] rect = {0, 0, w, h};
        if (o.ref instanceof RenderFile file) {
            String png = files.resolve("drawn-" + seed + ".png").toString();
            callOn(o, "renderToFile " + o + " " + Arrays.toString(rect),
                    () -> DispatchIndices.RenderFileMethods.renderToFile(out, file, png, rect));
        } else if (o.ref instanceof RenderBuffer buffer) {
            if (!o.deleted && random.nextBoolean()) {
                // Memory of Java's for the size set just before, rows apart by a stride that
                // holds them: taken.
                int stride = 3 * w + 3 * random.nextInt(3);
                ByteBuffer memory = ByteBuffer.allocateDirect(stride * (h - 1) + 3 * w);
                mustComplete("size of " + o + " := " + w + " x " + h,
                        () -> DispatchIndices.ARenderSurfaceMethods.setSize(
                                out, buffer, new int[] {w, h}));
                mustComplete("usePixels of " + o + ", " + memory.capacity() + " bytes, stride "
                                + stride,
                        () -> buffer.usePixels(memory, stride));
            }
            callOn(o, "renderRect " + o + " " + Arrays.toString(rect),
                    () -> DispatchIndices.RenderBufferMethods.renderRect(out, buffer, rect));
            if (!o.deleted) buffer.pixels();
        } else {
            callOn(o, "renderRect " + o, () -> DispatchIndices.ConcreteRenderSurfaceMethods
                    .renderRect(out, o.ref, new int[] {0, 0, 32, 32}));
        }
    }

    /**
     * A panel of one clearing background of a colour drawn by a new buffer through the window:
     * whatever the sequence did before, the buffer's pixels are that colour. The objects join the
     * pool, for the sequence to change, link and delete.
     */
    private void drawKnown() {
        ran("draw a panel of a known colour");
        int size = 1 + random.nextInt(16);
        float[] colour = {random.nextInt(2), random.nextInt(2), random.nextInt(2), 1};
        RenderPanel[] panel = new RenderPanel[1];
        OverlayLayout[] layout = new OverlayLayout[1];
        ClearableBackground[] background = new ClearableBackground[1];
        RenderBuffer[] buffer = new RenderBuffer[1];
        mustComplete("a panel cleared to " + Arrays.toString(colour) + " in a buffer of " + size
                        + " x " + size,
                () -> {
                    panel[0] = new RenderPanel(out);
                    layout[0] = new OverlayLayout(out);
                    background[0] = new ClearableBackground(out);
                    DispatchIndices.ClearableBackgroundMethods.setColor(
                            out, background[0], colour);
                    DispatchIndices.ClearableBackgroundMethods.setClearColor(
                            out, background[0], true);
                    DispatchIndices.OverlayLayoutMethods.add(
                            out, layout[0], background[0], 0, 1, 1);
                    DispatchIndices.RenderPanelMethods.setLayout(out, panel[0], layout[0]);
                    buffer[0] = DisplayWindow.buffer(window, size, out);
                    DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer[0], panel[0]);
                });
        for (KeyedObject made : new KeyedObject[] {panel[0], layout[0], background[0], buffer[0]})
            add(made);
        ByteBuffer memory = ByteBuffer.allocateDirect(3 * size * size);
        buffer[0].usePixels(memory, 3 * size);
        mustComplete("renderRect of the new buffer",
                () -> DispatchIndices.RenderBufferMethods.renderRect(
                        out, buffer[0], new int[] {0, 0, size, size}));
        for (int i = 0; i < 3 * size * size; ++i) {
            int expected = colour[i % 3] == 0 ? 0 : 255;
            if ((memory.get(i) & 0xFF) != expected)
                throw new Disagreement("the buffer's pixel " + i / 3 + " reads channel " + i % 3
                                + " as " + (memory.get(i) & 0xFF) + ", the panel clears it to "
                                + expected,
                        null);
        }
    }

    // ---- any writer of the tables ---------------------------------------------------------------

    private static final Pattern TAKES = Pattern.compile("where the command takes (\\d+)");

    /**
     * A writer of any table called on an object of its class (or another, or a deleted one) with
     * arguments drawn from the pool and the edges: the refusals allowed, nothing else.
     */
    private void anyWriter() {
        Obj o = random.nextInt(6) == 0 ? pick(x -> true) : pick(x -> !x.deleted);
        if (o == null) return;
        List<Method> candidates = new ArrayList<>();
        for (Map.Entry<Class<?>, List<Method>> table : WRITERS.entrySet()) {
            // Mostly the object's own tables; now and then another class's.
            boolean own = table.getKey().isInstance(o.ref);
            if (own || !LEFT_OUT.contains(table.getKey()) && random.nextInt(40) == 0)
                candidates.addAll(table.getValue());
        }
        if (candidates.isEmpty()) return;
        Method writer = candidates.get(random.nextInt(candidates.size()));
        Class<?>[] types = writer.getParameterTypes();
        // A static writer's first object is an argument, not the object called.
        boolean ofObject = types.length > 1 && types[1] == KeyedObject.class
                && !writer.getName().startsWith("static");
        if (ofObject && o.fixed && !(o.ref instanceof RenderWindow)) return;
        // The window is the thread's: its share surface, its size (the buffers draw through it),
        // its resources and its delete are not the sequence's to change.
        if (ofObject && o.ref instanceof RenderWindow
                && writer.getName().matches("setShareSurface|setContextFlags|setSize"))
            return;
        Object[] args = new Object[types.length];
        args[0] = out;
        int first = 1;
        if (ofObject) {
            args[1] = o.ref;
            first = 2;
        }
        for (int i = first; i < types.length; ++i) args[i] = argument(types[i], writer, ofObject);
        String text = covered(writer) + (ofObject ? " on " + o : "") + " " + shown(args, first);
        CALLED.put(covered(writer), true);
        ran(covered(writer));
        // The writers check the fixed lengths of their arrays, in order, before they write
        // anything: each array starts at a length no command takes (5) and is given the length
        // the check names.
        for (int attempt = 0; attempt < 8; ++attempt) {
            try {
                writer.invoke(null, args);
                break;
            } catch (InvocationTargetException e) {
                Matcher m = TAKES.matcher(String.valueOf(e.getCause().getMessage()));
                if (!(e.getCause() instanceof IllegalArgumentException) || !m.find()
                        || out.count() != 0)
                    throw new Disagreement(text + ": the writer failed", e.getCause());
                refit(args, first, Integer.parseInt(m.group(1)));
            } catch (IllegalAccessException e) {
                throw new AssertionError(e);
            }
        }
        if (out.count() == 0) return;
        Throwable thrown = callOn(ofObject ? o : null,
                covered(writer) + (ofObject ? " on " + o : "") + " " + shown(args, first),
                () -> {});
        if (thrown == null) adoptReplied(writer);
    }

    /** The readers of the replies that hand objects over, by their writer. */
    private static final Map<Method, Method> OBJECT_READERS = new ConcurrentHashMap<>();

    /** What a writer's reply hands over without a key joins the pool (see {@link #adopt}). */
    private void adoptReplied(Method writer) {
        Method reader = OBJECT_READERS.computeIfAbsent(writer, w -> {
            String name = "read" + Character.toUpperCase(w.getName().charAt(0))
                    + w.getName().substring(1);
            try {
                Method r = w.getDeclaringClass().getDeclaredMethod(name, ByteBuffer.class);
                Class<?> type = r.getReturnType();
                return type == ObjectRef.class || type == ObjectRef[].class ? r : w;
            } catch (NoSuchMethodException e) {
                return w;
            }
        });
        if (reader == writer) return;
        Object read;
        try {
            read = reader.invoke(null, reply);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
        if (read instanceof ObjectRef ref)
            adopt(ref);
        else
            for (ObjectRef ref : (ObjectRef[]) read) adopt(ref);
    }

    /** The pool's name of an object (null for none). */
    private String named(KeyedObject object) {
        for (Obj o : pool)
            if (o.ref == object) return o.toString();
        return String.valueOf(object);
    }

    private String shown(Object[] args, int first) {
        StringBuilder text = new StringBuilder("(");
        for (int i = first; i < args.length; ++i) {
            if (i > first) text.append(", ");
            Object a = args[i];
            if (a instanceof byte[] b)
                text.append(b.length).append(" bytes");
            else if (a instanceof double[][] planes)
                text.append(Arrays.deepToString(planes));
            else if (a instanceof KeyedObject[] keys) {
                text.append('[');
                for (KeyedObject k : keys) text.append(named(k)).append(' ');
                text.append(']');
            } else if (a instanceof KeyedObject k)
                text.append(named(k));
            else
                text.append(show(a));
        }
        return text.append(')').toString();
    }

    /** The first array not of the length asked for (arrays of planes: each plane) gets it. */
    private void refit(Object[] args, int first, int length) {
        for (int i = first; i < args.length; ++i) {
            if (args[i] instanceof double[][] planes) {
                boolean refitted = false;
                for (int p = 0; p < planes.length; ++p) {
                    if (planes[p].length == UNFITTED) {
                        planes[p] = doubles(length);
                        refitted = true;
                    }
                }
                if (refitted) return;
            } else if (args[i] instanceof float[] f && f.length == UNFITTED) {
                args[i] = floats(length);
                return;
            } else if (args[i] instanceof double[] d && d.length == UNFITTED) {
                args[i] = doubles(length);
                return;
            } else if (args[i] instanceof int[] n && n.length == UNFITTED) {
                args[i] = ints(length);
                return;
            }
        }
    }

    /** The length an array starts at: no command takes arrays of 5. */
    private static final int UNFITTED = 5;

    private static final int[] EDGE_INTS = {
            -1, 0, 1, 2, 3, 7, 1000, Integer.MAX_VALUE, Integer.MIN_VALUE};
    private static final double[] EDGE_DOUBLES = {0, 1, -1, 0.5, 1e300, -1e300, Double.NaN,
            Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.MIN_VALUE};

    private int anInt() {
        return random.nextInt(3) == 0 ? EDGE_INTS[random.nextInt(EDGE_INTS.length)]
                                      : random.nextInt(4);
    }

    private double aDouble() {
        return random.nextInt(3) == 0 ? EDGE_DOUBLES[random.nextInt(EDGE_DOUBLES.length)]
                                      : random.nextDouble() * 4 - 2;
    }

    private double[] doubles(int n) {
        double[] a = new double[n];
        for (int i = 0; i < n; ++i) a[i] = aDouble();
        // Now and then a matrix that is one.
        if (n == 16 && random.nextBoolean())
            for (int i = 0; i < 16; ++i) a[i] = i % 5 == 0 ? 1 : 0;
        return a;
    }

    private float[] floats(int n) {
        float[] a = new float[n];
        for (int i = 0; i < n; ++i)
            a[i] = random.nextInt(4) == 0 ? (float) aDouble() : random.nextFloat();
        return a;
    }

    private int[] ints(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; ++i) a[i] = random.nextInt(4) == 0 ? anInt() : random.nextInt(40);
        return a;
    }

    /** An argument of the type: from the pool (any class, live or deleted), in range or an edge. */
    private Object argument(Class<?> type, Method writer, boolean ofObject) {
        final int n = UNFITTED;
        if (type == boolean.class) return random.nextBoolean();
        if (type == int.class) return anInt();
        if (type == long.class) return (long) anInt();
        if (type == char.class) return (char) random.nextInt(0x10000);
        if (type == float.class) return (float) aDouble();
        if (type == double.class) return aDouble();
        if (type == String.class) {
            String name = writer.getName().toLowerCase();
            if (name.contains("path") || name.contains("file") || name.startsWith("static"))
                return random.nextInt(4) == 0
                        ? ""
                        : files.resolve("p" + random.nextInt(3) + ".png").toString();
            return switch (random.nextInt(4)) {
                case 0 -> "";
                case 1 -> "label " + random.nextInt(100);
                case 2 -> "\u00e9\u4e2d\ud83d\ude00";
                default -> "x".repeat(300);
            };
        }
        if (type == byte[].class) {
            byte[] bytes = new byte[random.nextInt(64)];
            random.nextBytes(bytes);
            if (random.nextBoolean()) {
                // A well-formed stream or record now and then, so that a display or material
                // holds something to draw.
                float[] red = {1, 0, 0, 1};
                return writer.getDeclaringClass() == DispatchIndices.NativeMaterialMethods.class
                        ? GeomStreams.opaqueMaterial(red)
                        : GeomStreams.triangles(red, 0, new float[] {-1, -1, 0, 1, -1, 0, 0, 1, 0});
            }
            return bytes;
        }
        if (type == int[].class) return ints(n);
        if (type == float[].class) return floats(n);
        if (type == double[].class) return doubles(n);
        if (type == double[][].class) {
            double[][] planes = new double[random.nextInt(3)][];
            for (int i = 0; i < planes.length; ++i) planes[i] = doubles(UNFITTED);
            return planes;
        }
        if (type == KeyedObject.class) {
            if (random.nextInt(8) == 0) return null;
            // A static writer of the picture cache given the picture another thread shows would
            // change it under that thread.
            Obj any = pick(x -> ofObject || !x.fixed || x.ref instanceof RenderWindow);
            return any == null ? null : any.ref;
        }
        if (type == KeyedObject[].class) {
            KeyedObject[] keys = new KeyedObject[random.nextInt(3)];
            for (int i = 0; i < keys.length; ++i) {
                Obj any = pick(x -> true);
                keys[i] = any == null ? null : any.ref;
            }
            return keys;
        }
        throw new AssertionError("no argument of " + type + " for " + writer);
    }
}
