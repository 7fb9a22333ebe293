package vandrile.legacy.grid;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import quenvale.nmt.ModelTestSupport;
import quenvale.nmt.NmtModel;
import quenvale.nmt.Region;
import vandrile.core.NativeFixture;
import vandrile.core.TetradConstants;
import vandrile.gui.TetradDoc;
import vandrile.legacy.Convert;
import vandrile.legacy.eos.EOS1;
import vandrile.legacy.eos.EOS4;
import vandrile.legacy.eos.EOS9;
import vandrile.legacy.eos.HYDRATE;
import vandrile.legacy.eos.TMVOC;
import vandrile.legacy.eos.react.AttrVector;
import vandrile.legacy.eos.react.T2React;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueContour3D;

/**
 * The stale-handle rows of the natives that answer an object another native object owns or holds
 * (a document's material, a module's model, a set's parent or values): the answer is a view of
 * its owner, so once the owner is deleted, or created again in its place, a call on the answer
 * raises IllegalStateException instead of reading freed memory (the sanitizer build would report
 * such a read).
 */
class StaleHandleAnswersTest {
    @RegisterExtension
    final NativeFixture natives = new NativeFixture("vandrile_nmt_testsupport");

    @TempDir Path dir;

    /** A step on an owner (its create, a second create, its delete). */
    private interface Step {
        void run(Object owner) throws Throwable;
    }

    /** An owner: how it is made, created (again) and deleted. */
    private record Owner(String name, Supplier<Object> make, Step create,
            NativeFixture.Delete<Object> delete) {}

    /** Calls the native on a created owner and answers a call on the object it answered. */
    private interface Answer {
        Executable take(Object owner) throws Throwable;
    }

    private record Row(String nativeName, Owner owner, Answer answer) {}

    private <T> T track(T object, NativeFixture.Delete<T> delete) {
        return natives.track(object, delete);
    }

    private AttributeSet newSet() {
        AttributeSet set = track(new AttributeSet(), AttributeSet::destroy);
        set.create();
        return set;
    }

    private static TetradDoc doc(Object owner) {
        return (TetradDoc) owner;
    }

    private static T2React model(Object owner) {
        return ((EOS1) owner).getT2React();
    }

    private List<Row> rows() throws Exception {
        Owner tetrad = new Owner("TetradDoc", TetradDoc::new, o -> doc(o).jniInit(),
                o -> ((TetradDoc) o).jniDelete());
        Owner topology = new Owner("NmtModel", NmtModel::new, o -> ((NmtModel) o).jniInit(),
                o -> ((NmtModel) o).jniDelete());
        Owner waterModule = new Owner("EOS1 with a model", EOS1::new, o -> {
            ((EOS1) o).create();
            ((EOS1) o).createT2React();
        }, o -> ((EOS1) o).delete());
        Owner eos9 = new Owner("EOS9", EOS9::new, o -> ((EOS9) o).create(),
                o -> ((EOS9) o).delete());
        Owner javaSet = new Owner("AttributeSet", AttributeSet::new,
                o -> ((AttributeSet) o).create(), o -> ((AttributeSet) o).destroy());
        Owner grid = new Owner("GridRect", GridRect::new,
                o -> ((GridRect) o).jniCreate(0, 0, 0, new double[] {1, 1}, new double[] {1},
                        new double[] {1}),
                o -> ((GridRect) o).jniDestroy());
        Path contours = Files.writeString(dir.resolve("layers.txt"),
                "contours\n<depth>\n0\n<contour>\n1 2\n0 0\n10 0\n<contour>\n3 1\n0 10\n");
        Owner stack = new Owner("ValueContour3D", ValueContour3D::new, o -> {
            ((ValueContour3D) o).create();
            assertEquals(0, ((ValueContour3D) o).readFile(contours.toString()));
        }, o -> ((ValueContour3D) o).delete());

        HYDRATE hydrate = track(new HYDRATE(), HYDRATE::delete);
        hydrate.create();
        TMVOC tmvoc = track(new TMVOC(), TMVOC::delete);
        tmvoc.create();
        EOS1 water = track(new EOS1(), EOS1::delete);
        water.create();
        AttributeSet zone = newSet();
        AttributeSet component = newSet();
        TetradDoc parameters = track(new TetradDoc(), TetradDoc::jniDelete);
        parameters.jniInit();

        return List.of(
                new Row("TetradDoc.jniCreateMaterial", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    material.addAttribute("kept", 1.5);
                    return () -> material.getString("MATNAME");
                }),
                new Row("TetradConstants.getDENR (a value)", tetrad, o -> {
                    ValueConst density = assertInstanceOf(ValueConst.class,
                            TetradConstants.getDENR(doc(o).jniCreateMaterial()));
                    return density::getValue;
                }),
                new Row("TetradConstants.getMaterial (a set)", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    TetradConstants.setMaterial(material, doc(o).jniCreateMaterial());
                    AttributeSet held = TetradConstants.getMaterial(material);
                    return () -> held.getDouble("kept");
                }),
                new Row("AttributeSet.getParent", tetrad, o -> {
                    AttributeSet child = doc(o).jniCreateMaterial();
                    child.setParent(doc(o).jniCreateMaterial());
                    AttributeSet parent = child.getParent();
                    return () -> parent.getInt("x");
                }),
                new Row("AttributeSet.getAttributeSet", tetrad, o -> {
                    AttributeSet holder = doc(o).jniCreateMaterial();
                    holder.addAttribute("inner", doc(o).jniCreateMaterial());
                    AttributeSet inner = holder.getAttributeSet("inner");
                    return () -> inner.getInt("x");
                }),
                new Row("AttributeSet.toMap (a set)", tetrad, o -> {
                    AttributeSet holder = doc(o).jniCreateMaterial();
                    holder.addAttribute("inner", doc(o).jniCreateMaterial());
                    AttributeSet inner = (AttributeSet) holder.toMap().get("inner");
                    return () -> inner.getInt("x");
                }),
                new Row("AttributeSet.toMap (a value)", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    ValueConst value = (ValueConst) material.toMap().values().stream()
                            .filter(ValueConst.class::isInstance).findFirst().orElseThrow();
                    return value::getValue;
                }),
                new Row("AttributeSet.toMap (a polynomial)", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    hydrate.initAllVars(material);
                    PolyFunc poly = (PolyFunc) material.toMap().values().stream()
                            .filter(PolyFunc.class::isInstance).findFirst().orElseThrow();
                    return poly::getSize;
                }),
                new Row("HYDRATE.getPolyFuncParam", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    hydrate.initAllVars(material);
                    PolyFunc poly = hydrate.getPolyFuncParam(material, 7);
                    return poly::getSize;
                }),
                new Row("AbstractEOS.getLogicalVar", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    hydrate.initAllVars(material);
                    ValueConst value = assertInstanceOf(ValueConst.class,
                            hydrate.getLogicalVar(material, 1));
                    return value::getValue;
                }),
                new Row("AbstractEOS.getStateVar", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    hydrate.initAllVars(material);
                    ValueConst value = assertInstanceOf(ValueConst.class,
                            hydrate.getStateVar(material, 1));
                    return value::getValue;
                }),
                new Row("AbstractEOS.getCompBCAttr", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    water.setCompBCAttr(material, 0, doc(o).jniCreateMaterial());
                    AttributeSet source = water.getCompBCAttr(material, 0);
                    return () -> source.getInt("x");
                }),
                new Row("AbstractEOS.getCompWellAttr", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    water.setCompWellAttr(material, 1, doc(o).jniCreateMaterial());
                    AttributeSet well = water.getCompWellAttr(material, 1);
                    return () -> well.getInt("x");
                }),
                new Row("TMVOC.getP", tetrad, o -> {
                    AttributeSet material = doc(o).jniCreateMaterial();
                    tmvoc.initAllVars(material);
                    ValueConst pressure = assertInstanceOf(ValueConst.class, tmvoc.getP(material));
                    return pressure::getValue;
                }),
                new Row("AbstractEOS.getLogicalVar of a set Java owns", javaSet, o -> {
                    hydrate.initAllVars((AttributeSet) o);
                    ValueConst value = assertInstanceOf(ValueConst.class,
                            hydrate.getLogicalVar((AttributeSet) o, 1));
                    return value::getValue;
                }),
                new Row("AbstractEOS.getT2React", waterModule, o -> model(o)::getGlobals),
                new Row("T2React.getGlobals", waterModule, o -> {
                    AttributeSet globals = model(o).getGlobals();
                    return () -> globals.getInt("x");
                }),
                new Row("T2React.getNullAttr", waterModule, o -> {
                    AttributeSet none = model(o).getNullAttr();
                    return () -> none.getInt("x");
                }),
                new Row("T2React.getZones", waterModule, o -> model(o).getZones(0)::size),
                new Row("T2React.getChemComps", waterModule, o -> model(o).getChemComps(1)::size),
                new Row("T2React.getAddMechs", waterModule, o -> {
                    model(o).createAddMechs(component);
                    return model(o).getAddMechs(component)::size;
                }),
                new Row("T2React.getMapEntry", waterModule, o -> {
                    T2React model = model(o);
                    model.setMapEntry(zone, component, model.getGlobals());
                    AttributeSet entry = model.getMapEntry(zone, component);
                    return () -> entry.getInt("x");
                }),
                new Row("AttrVector.get", waterModule, o -> {
                    AttrVector zones = model(o).getZones(2);
                    zones.add(model(o).getNullAttr());
                    AttributeSet first = zones.get(0);
                    return () -> first.getInt("x");
                }),
                new Row("EOS9.getRefco", eos9, o -> {
                    AttributeSet refco = ((EOS9) o).getRefco();
                    return () -> refco.getInt("x");
                }),
                new Row("ValueContour3D.getContours", stack,
                        o -> ((ValueContour3D) o).getContours()[0]::getPointVals),
                new Row("Cell.getAttributes", grid, o -> {
                    AttributeSet cellSet = ((GridRect) o).getCellById(2).getAttributes();
                    return () -> cellSet.getInt("x");
                }),
                new Row("Convert.getAttributes", topology, o -> {
                    Region outer = track(((NmtModel) o).getOuterRegion(), Region::jniDelete);
                    ModelTestSupport.setRegionParameters(outer, parameters.jniCreateMaterial());
                    AttributeSet regionSet = Convert.getAttributes(outer);
                    assertNotNull(regionSet);
                    return () -> regionSet.getInt("x");
                }));
    }

    /** One case per native and way its owner goes. */
    @TestFactory
    Stream<DynamicTest> whatANativeAnswersGoesStaleWhenItsOwnerIsDeletedOrCreatedAgain()
            throws Exception {
        List<DynamicTest> cases = new ArrayList<>();
        for (Row row : rows()) {
            for (boolean deleted : new boolean[] {true, false}) {
                String name = row.nativeName + ", its owner (" + row.owner.name + ") "
                        + (deleted ? "deleted" : "created again");
                cases.add(DynamicTest.dynamicTest(name, () -> {
                    Object owner = track(row.owner.make.get(), row.owner.delete);
                    row.owner.create.run(owner);
                    Executable call = row.answer.take(owner);
                    call.execute();
                    if (deleted) {
                        row.owner.delete.delete(owner);
                    } else {
                        row.owner.create.run(owner);
                    }
                    assertThrows(IllegalStateException.class, call, name);
                }));
            }
        }
        return cases.stream();
    }

    /**
     * A model given to another module is that module's: the objects on it through the module that
     * held it go stale, and the object given becomes a view of its new module, stale once that
     * module frees the model.
     */
    @Test
    void aModelMovedToAnotherModuleGoesStaleWithThatModule() {
        EOS1 first = track(new EOS1(), EOS1::delete);
        first.create();
        first.createT2React();
        T2React model = first.getT2React();
        model.getGlobals().addAttribute("kept", 3);
        AttrVector zones = model.getZones(0);
        EOS4 second = track(new EOS4(), EOS4::delete);
        second.create();
        second.setT2React(model);
        assertNull(first.getT2React());
        assertEquals(model.d_peerObj, second.getT2React().d_peerObj);
        assertEquals(3, model.getGlobals().getInt("kept"));
        assertThrows(IllegalStateException.class, zones::size, "a list through the former holder");

        second.delete();
        assertThrows(IllegalStateException.class, model::getGlobals);
    }

    /**
     * What many holders hold (one material the sets of many cells name) is a view of each holder
     * it is read through, and a read through a holder again takes that holder's view again,
     * whatever was read through other holders in between: reads over many cells, again and again,
     * take one handle per holder, not one per read.
     */
    @Test
    void aReadThroughAHolderAgainTakesItsViewAgain() {
        TetradDoc doc = track(new TetradDoc(), TetradDoc::jniDelete);
        doc.jniInit();
        AttributeSet material = doc.jniCreateMaterial();
        List<AttributeSet> holders = List.of(newSet(), newSet(), newSet());
        for (AttributeSet holder : holders) {
            holder.setParent(material);
            TetradConstants.setMaterial(holder, material);
        }
        long[][] seen = new long[holders.size()][];
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < holders.size(); ++i) {
                AttributeSet holder = holders.get(i);
                long[] handles = {holder.getParent().d_peerObj,
                        TetradConstants.getMaterial(holder).d_peerObj,
                        ((ValueConst) TetradConstants.getDENR(holder)).d_peerObj};
                if (seen[i] == null) seen[i] = handles;
                assertArrayEquals(seen[i], handles, "holder " + i + ", pass " + pass);
            }
        }
    }
}
