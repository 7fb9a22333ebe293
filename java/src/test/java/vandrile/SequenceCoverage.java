package vandrile;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.concurrent.ConcurrentHashMap;
import vandrile.core.NativeFixture;
import vandrile.core.NativeLibrary;

/**
 * Which native names the call sequences called, per class, against the native methods the
 * library's Java classes declare (found by reflection over the library's jar). The operations that
 * call natives through {@link SequenceNatives} are counted as they call; the older operations of
 * {@link SequenceOps} are credited, each time they run, with the natives they call (the table
 * {@link #OLDER}). The scene bindings' classes and the command bridge are another family's, and
 * the classes of another platform or of a display are out of reach here ({@link #ELSEWHERE}).
 */
final class SequenceCoverage {
    private SequenceCoverage() {}

    /** Packages (prefixes) whose classes the sequences do not call, with the reason. */
    static final Map<String, String> ELSEWHERE = Map.of("quenvale.scene3d.",
            "scene bindings (the command bridge's objects)", "quenvale.io.nativexfer.",
            "the command bridge", "quenvale.util.Win32Native", "Windows only",
            "vandrile.gui.modelview.displays.", "a display's window");

    private static final Map<String, Set<String>> called = new ConcurrentHashMap<>();

    /** Counts a call of the native name of the class. */
    static void hit(Class<?> declaring, String name) {
        called.computeIfAbsent(declaring.getName(), k -> ConcurrentHashMap.newKeySet()).add(name);
    }

    /** The natives the older operations call (Class.name, the class's simple name). */
    private static final Map<String, String[]> OLDER = Map.ofEntries(
            Map.entry("newSet", new String[] {"AttributeSet.create", "AttributeSet.addAttribute"}),
            Map.entry("setWriteX", new String[] {"AttributeSet.addAttribute"}),
            Map.entry("setReadX", new String[] {"AttributeSet.getDouble"}),
            Map.entry("setParent", new String[] {"AttributeSet.setParent"}),
            Map.entry("setReadParent", new String[] {"AttributeSet.getParent"}),
            Map.entry("readHeld", new String[] {"AttributeSet.getAttributeSet"}),
            Map.entry("setMaterial", new String[] {"ToughConstants.setMaterial"}),
            Map.entry("getMaterial", new String[] {"ToughConstants.getMaterial"}),
            Map.entry("cloneSet", new String[] {"AttributeSet.cloneAttributes"}),
            Map.entry("setDestroy", new String[] {"AttributeSet.destroy"}),
            Map.entry("setToMap", new String[] {"AttributeSet.toMap"}),
            Map.entry("newGrid", new String[] {"GridRect.jniCreate", "GridShiftZ.jniCreate"}),
            Map.entry("gridDestroy", new String[] {"GridRect.jniDestroy", "GridShiftZ.jniDestroy"}),
            Map.entry("gridInsertGridline", new String[] {"GridRect.jniInsertGridline"}),
            Map.entry("gridDeleteGridline", new String[] {"GridRect.jniDeleteGridline"}),
            Map.entry("gridMoveGridline", new String[] {"GridRect.jniMoveGridline"}),
            Map.entry("gridCell", new String[] {"GridRect.getCellById", "GridRect.getCellByPos",
                                          "GridRect.getCellByIndex", "GridRect.getNumCells"}),
            Map.entry("gridReadCell", new String[] {"Cell.getId", "Cell.getX1", "Cell.getX2",
                                              "Cell.getX3", "Cell.getVolume"}),
            Map.entry("gridCellSet", new String[] {"Cell.getAttributes"}),
            Map.entry("gridGiveSet", new String[] {"Cell.setAttributes"}),
            Map.entry("gridShiftZ", new String[] {"GridShiftZ.setTop", "GridShiftZ.setThickness"}),
            Map.entry("gridWalk", new String[] {"GridRect.getCellIterator", "CellIterator.hasNext",
                                          "CellIterator.next"}),
            Map.entry("newToughDoc", new String[] {"ToughDoc.jniInit", "ToughDoc.readLegacyModel"}),
            Map.entry("newTetradDoc", new String[] {"TetradDoc.jniInit"}),
            Map.entry("docGrid", new String[] {"VandrileDoc.getLegacyGrid", "TetradDoc.getLegacyGrid"}),
            Map.entry("docAttrs", new String[] {"VandrileDoc.getLegacyAttrs"}),
            Map.entry("docMaterials", new String[] {"VandrileDoc.getLegacyMaterialIterator",
                                              "MaterialIterator.hasNext", "MaterialIterator.next",
                                              "MaterialIterator.jniDelete"}),
            Map.entry("docTetradMaterial", new String[] {"TetradDoc.jniCreateMaterial"}),
            Map.entry("docDelete", new String[] {"ToughDoc.jniDelete", "TetradDoc.jniDelete"}),
            Map.entry("docClear", new String[] {"VandrileDoc.removeLegacyCxxData"}),
            Map.entry("docReadAgain", new String[] {"TetradDoc.readLegacyModel"}),
            Map.entry("docModule", new String[] {"ToughDoc.getLegacyEOS"}),
            Map.entry("docExtraCell", new String[] {"ToughDoc.getLegacyExtraCell",
                                              "ToughDoc.getLegacyExtraCellCount"}),
            Map.entry("docModel", new String[] {"VandrileDoc.getLegacyModel"}),
            Map.entry("newExtraCell", new String[] {"ExtraCell.jniCreate"}),
            Map.entry("extraSet", new String[] {"ExtraCell.getAttributes"}),
            Map.entry("extraGive", new String[] {"ExtraCell.setAttributes"}),
            Map.entry("connect", new String[] {"ConnectionEx.jniCreate", "ConnectionEx.init",
                                         "ExtraCell.addConnection"}),
            Map.entry("readConnection", new String[] {"ConnectionEx.getId1", "ConnectionEx.getId2",
                                                "ConnectionEx.getArea"}),
            Map.entry("removeConnections", new String[] {"ExtraCell.removeAllConnections"}),
            Map.entry("destroyExtra", new String[] {"ExtraCell.jniDestroy"}),
            Map.entry("newModule", new String[] {"EOS1.create", "EOS3.create", "TMVOC.create",
                                           "HYDRATE.create"}),
            Map.entry("react", new String[] {"AbstractEOS.getT2React", "AbstractEOS.createT2React"}),
            Map.entry("moveReact", new String[] {"AbstractEOS.setT2React"}),
            Map.entry("globals", new String[] {"T2React.getGlobals", "T2React.getNullAttr"}),
            Map.entry("zones", new String[] {"T2React.getZones", "T2React.getChemComps"}),
            Map.entry("listAdd", new String[] {"AttrVector.add"}),
            Map.entry("listGet", new String[] {"AttrVector.size", "AttrVector.get"}),
            Map.entry("listRemove", new String[] {"AttrVector.remove"}),
            Map.entry("mapEntry", new String[] {"T2React.setMapEntry", "T2React.getMapEntry",
                                          "T2React.removeMapEntry"}),
            Map.entry("addMechs", new String[] {"T2React.createAddMechs", "T2React.getAddMechs"}),
            Map.entry("compBC", new String[] {"AbstractEOS.setCompBCAttr",
                                        "AbstractEOS.getCompBCAttr"}),
            Map.entry("moduleState", new String[] {"AbstractEOS.initAllVars"}),
            Map.entry("deleteModule", new String[] {"AbstractEOS.delete", "TMVOC.delete"}),
            Map.entry("newResMod", new String[] {"ResMod.jniInit", "ResMod.addFace"}),
            Map.entry("pickFaces", new String[] {"ResMod.pickFaces"}),
            Map.entry("removeFace", new String[] {"ResMod.removeFace"}),
            Map.entry("deleteResMod", new String[] {"ResMod.jniDelete"}));

    /** The operation, counting the natives of an older one each time it runs. */
    static Runnable credit(String op, Runnable run) {
        String[] natives = OLDER.get(op);
        if (natives == null) return run;
        return () -> {
            for (String at : natives) {
                int dot = at.indexOf('.');
                called.computeIfAbsent(classOf(at.substring(0, dot)),
                              k -> ConcurrentHashMap.newKeySet())
                        .add(at.substring(dot + 1));
            }
            run.run();
        };
    }

    private static String classOf(String simpleName) {
        for (Class<?> c : classes())
            if (c.getSimpleName().equals(simpleName)) return c.getName();
        throw new AssertionError("no class " + simpleName + " with natives");
    }

    private static List<Class<?>> classes;

    /** The library's classes with natives, those out of reach here ({@link #ELSEWHERE}) aside. */
    static synchronized List<Class<?>> classes() {
        if (classes != null) return classes;
        List<Class<?>> found = new ArrayList<>();
        try {
            for (Class<?> c : NativeFixture.classesOfJar(NativeLibrary.class))
                if (elsewhere(c.getName()) == null && !natives(c).isEmpty()) found.add(c);
        } catch (Exception e) {
            throw new AssertionError("the library's classes cannot be listed", e);
        }
        found.sort((a, b) -> a.getName().compareTo(b.getName()));
        classes = found;
        return classes;
    }

    static String elsewhere(String className) {
        for (Map.Entry<String, String> e : ELSEWHERE.entrySet())
            if (className.startsWith(e.getKey())) return e.getValue();
        return null;
    }

    /** The native names a class declares. */
    static Set<String> natives(Class<?> c) {
        Set<String> names = new TreeSet<>();
        for (Method m : c.getDeclaredMethods())
            if (Modifier.isNative(m.getModifiers())) names.add(m.getName());
        return names;
    }

    /** The coverage table: natives called / declared per class, the names never called last. */
    static String table() {
        StringBuilder text = new StringBuilder("native names called / declared, per class:\n");
        int all = 0;
        int hit = 0;
        Map<String, Set<String>> missed = new TreeMap<>();
        for (Class<?> c : classes()) {
            Set<String> names = natives(c);
            Set<String> seen = called.getOrDefault(c.getName(), Set.of());
            Set<String> left = new TreeSet<>(names);
            left.removeAll(seen);
            int calls = names.size() - left.size();
            all += names.size();
            hit += calls;
            text.append(String.format("  %-44s %4d / %4d%n", c.getName(), calls, names.size()));
            if (!left.isEmpty()) missed.put(c.getName(), left);
        }
        text.append(String.format("  %-44s %4d / %4d (%.1f%%)%n", "all", hit, all, 100.0 * hit / all));
        for (Map.Entry<String, Set<String>> e : missed.entrySet())
            text.append("  never called in ").append(e.getKey()).append(": ").append(e.getValue())
                    .append('\n');
        return text.toString();
    }
}
