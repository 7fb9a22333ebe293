package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.NativeManager;

/** What loading the native core registers, seen from the Java VM that loaded it. */
class LoadRegistrationsTest {
    @BeforeAll
    static void load() {
        LoadTestSupport.load();
    }

    /** Every key object files name classes with, and the class a new object of it answers. */
    private static final String[][] CREATORS = {
        {"class ObjectRep", "class ObjectRep"},
        {"class ResModel", "class ResModel"},
        {"class PolyFunc", "class PolyFunc"},
        {"class grid_CellXYZ", "class grid_CellXYZ"},
        {"class grid_ConnectionEx", "class grid_ConnectionEx"},
        {"class grid_ExtraCell", "class grid_ExtraCell"},
        {"class grid_GridRect", "class grid_GridRect"},
        {"class grid_GridShiftZ", "class grid_GridShiftZ"},
        {"class grid_GridXYZ", "class grid_GridXYZ"},
        {"class ValueConst", "class ValueConst"},
        {"class ValueContour2D", "class ValueContour2D"},
        {"class ValueContour3D", "class ValueContour3D"},
        {"class ValueLinear2D", "class ValueLinear2D"},
        {"class ValueLinear3D", "class ValueLinear3D"},
        {"class ValueTable1D", "class ValueTable1D"},
        {"class ECO2", "class ECO2"},
        {"class ECO2N", "class ECO2N"},
        {"class EOS1", "class EOS1"},
        {"class EOS2", "class EOS2"},
        {"class EOS3", "class EOS3"},
        {"class EOS4", "class EOS4"},
        {"class EOS5", "class EOS5"},
        {"class EOS7", "class EOS7"},
        {"class EOS7R", "class EOS7R"},
        {"class EOS9", "class EOS9"},
        {"class EWASG", "class EWASG"},
        {"class HYDRATE", "class HYDRATE"},
        {"class T2VOC", "class T2VOC"},
        {"class TMVOC", "class TMVOC"},
        {"class T2React", "class T2React"},
        {"class Attr<class AttributeSet *>", "class Attr<class AttributeSet *>"},
        {"class Attr<class grid_ConnectionEx *>", "class Attr<class grid_ConnectionEx *>"},
        {"class Attr<double>", "class Attr<double>"},
        {"class Attr<class grid_ExtraCell *>", "class Attr<class grid_ExtraCell *>"},
        {"class Attr<int>", "class Attr<int>"},
        {"class Attr<class PolyFunc *>", "class Attr<class PolyFunc *>"},
        {"class Attr<class util_String>", "class Attr<class util_String>"},
        {"class Attr<class Value *>", "class Attr<class Value *>"},
        {"class AttributeSetBuf", "class AttributeSetBuf"},
        {"class AttributeSet", "class AttributeSet"},
        {"class StringBuffer", "class StringBuffer"},
        {"class Vector", "class Vector"},
        {"class Vector2d", "class Vector2d"},
        {"class Point3d", "class Point3d"},
        {"class Point2d", "class Point2d"},
        {"class Line2d", "class Line2d"},
        {"class Line", "class Line"},
        {"class PlanarSurface", "class PlanarSurface"},
        {"class TriSurface", "class PlanarSurface"},
        {"class LinearCurve2d", "class LinearCurve2d"},
        {"class LinearCurve3d", "class LinearCurve3d"},
        {"class SegmentedCurve2d", "class SegmentedCurve2d"},
        {"class SegmentedCurve3d", "class SegmentedCurve3d"},
        {"class TriangulatedSurface", "class TriangulatedSurface"},
        {"class TopModel", "class TopModel"},
        {"class Model", "class Model"},
        {"class TopRegion", "class TopRegion"},
        {"class Shell", "class Shell"},
        {"class TopFace", "class TopFace"},
        {"class FaceUse", "class FaceUse"},
        {"class Loop", "class Loop"},
        {"class TopEdge", "class TopEdge"},
        {"class EdgeUse", "class EdgeUse"},
        {"class TopVertex", "class TopVertex"},
        {"class VertexUse", "class VertexUse"},
        {"class Disk", "class Disk"},
        {"class Link", "class Link"},
        {"class TopGroup", "class TopGroup"},
        // The legacy trimmed curves read as the segments that replaced them.
        {"class TrimmedCurve2d", "class LinearCurve2d"},
        {"class TrimmedCurve3d", "class LinearCurve3d"},
    };

    @Test
    void everyKeyOfTheCreatorTableMakesItsClass() {
        for (String[] c : CREATORS) {
            assertEquals(c[1], LoadTestSupport.createdClass(c[0]), c[0]);
        }
        // Keys are matched exactly.
        assertNull(LoadTestSupport.createdClass("class TrimmedCurve"));
        assertNull(LoadTestSupport.createdClass("class Attr<class AttributeSet*>"));
        assertNull(LoadTestSupport.createdClass("TopGroup"));
    }

    @Test
    void everySceneClassHasItsDescriptor() {
        String[] names = LoadTestSupport.sceneClassNames();
        assertTrue(names.length > 0);
        for (String name : names) {
            assertTrue(LoadTestSupport.hasDescriptor(name), name);
            // Where the Java class exists, the application's own path registers its class key.
            Class<?> javaClass;
            try {
                javaClass =
                        Class.forName(name, false, LoadRegistrationsTest.class.getClassLoader());
            } catch (ClassNotFoundException e) {
                continue;
            }
            assertTrue(NativeManager.sRegisterClass(javaClass) >= 0, name);
        }
        for (String root : new String[] {"IObject", "Object3D", "IRenderable"}) {
            assertTrue(
                    LoadTestSupport.hasDescriptor("quenvale.scene3d.nativebuffered." + root), root);
        }
    }

    /**
     * Each channel: its flag, the ids of its colour, texture, factor, fade source and source
     * channel keys, and its colour when nothing was set.
     */
    private static final Object[][] CHANNELS = {
        {"Ambient", 1, new int[] {2, 3, 4, 23, 24}, new float[] {0.2f, 0.2f, 0.2f, 1}},
        {"Diffuse", 2, new int[] {5, 6, 7, 25, 26}, new float[] {1, 1, 1, 1}},
        {"Emission", 4, new int[] {8, 9, 10, 27, 28}, new float[] {0, 0, 0, 1}},
        {"Specular", 8, new int[] {18, 19, 20, 31, 32}, new float[] {0, 0, 0, 1}},
        {"Opacity", 16, new int[] {12, 13, 14, 29, 30}, new float[] {1, 1, 1, 1}},
        {"Normal", 32, new int[] {295189422, 11, 144127023, 111644563, 847725227},
            new float[] {0, 0, 1, 0}},
        {"channel 64", 64, new int[] {15, 16, 7901082, 423986, 1143510842},
            new float[] {0, 0, 0, 1}},
        {"channel 128", 128, new int[] {178884483, 0, 493882, 1652986, 126461755},
            new float[] {0, 0, 0, 0}},
        {"Shininess", 256, new int[] {21, 125806655, 108405642, 3283635, 74981299},
            new float[] {0, 0, 0, 1}},
    };

    @Test
    void theMaterialChannelsHaveTheirKeysAndDefaults() {
        for (Object[] c : CHANNELS) {
            String name = (String) c[0];
            int flag = (Integer) c[1];
            assertArrayEquals((int[]) c[2], LoadTestSupport.channelKeyIds(flag), name);
            float[] colour = (float[]) c[3];
            // Colour, then factor 1, fade source 1 (the stored colour), the channel itself as its
            // source, and no texture.
            float[] expected = {colour[0], colour[1], colour[2], colour[3], 1, 1, flag, 0};
            assertArrayEquals(expected, LoadTestSupport.channelDefaults(flag), name);
        }
        assertEquals(14, LoadTestSupport.lightModelKeyId());
    }
}
