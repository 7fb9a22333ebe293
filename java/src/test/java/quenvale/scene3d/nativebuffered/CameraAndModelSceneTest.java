package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.ObjectRef;
import vandrile.core.NativeLibrary;

/**
 * Cameras and model scenes driven from Java through the writers the build writes from their
 * native tables: frames, conversions and links of cameras; camera, transform and content of a
 * model scene.
 */
class CameraAndModelSceneTest {
    private static final double[] IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    private static double[] translation(double x, double y, double z) {
        return new double[] {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    }

    @Test
    void camerasConvertBetweenSpacesAndRefuseRingsOfLinks() {
        NativeLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(1024);
        OrthoCamera a = new OrthoCamera(out);
        PerspectiveCamera b = new PerspectiveCamera(out);
        a.setFrame(out, new double[] {0, 0, 5}, new double[] {0, 0, 0}, new double[] {0, 1, 0});
        a.setHeight(out, 4);
        for (int space = 0; space <= 4; space++) a.getTransformMatrix(out, space, space);
        a.getFrame(out);
        a.getMatrixOverride(out);
        a.setMatrixOverride(out, translation(1, 2, 3), translation(-1, -2, -3));
        a.getMatrixOverride(out);
        a.fitClipRangeToBox(out, new double[] {1, 1, 1, -1, -1, -1}, 0.1);
        a.getClipRange(out);
        DispatchIndices.OrthoCameraMethods.getHeight(out, a);
        reply.clear();
        out.run(reply);
        reply.rewind();
        for (int space = 0; space <= 4; space++) {
            assertArrayEquals(IDENTITY, Camera.readMatrix(reply), "space " + space);
        }
        assertArrayEquals(new double[] {0, 0, 5}, Camera.readVector(reply));
        assertArrayEquals(new double[] {0, 0, 0}, Camera.readVector(reply));
        assertArrayEquals(new double[] {0, 1, 0}, Camera.readVector(reply));
        assertNull(Camera.readOptionalMatrix(reply));
        assertArrayEquals(translation(1, 2, 3), Camera.readOptionalMatrix(reply));
        assertEquals(0.0, reply.getDouble(), "near of an empty box");
        assertEquals(10.0, reply.getDouble(), "far of an empty box");
        assertEquals(4.0, reply.getDouble());

        // b follows a; a following b, or itself, would make a ring.
        b.setLinkedCamera(out, a);
        reply.clear();
        out.run(reply);
        for (Camera leader : new Camera[] {b, a}) {
            a.setLinkedCamera(out, leader);
            reply.clear();
            IllegalArgumentException ring =
                    assertThrows(IllegalArgumentException.class, () -> out.run(reply));
            assertTrue(ring.getMessage().contains("follow"), ring.getMessage());
        }
        b.setLinkedCamera(out, null);
        a.setLinkedCamera(out, b);
        a.setLinkedCamera(out, null);
        a.delete(out);
        b.delete(out);
        reply.clear();
        out.run(reply);
    }

    @Test
    void aModelSceneTakesItsCameraTransformAndLiveContent() {
        NativeLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(1024);
        ModelScene scene = new ModelScene(out);
        OrthoCamera camera = new OrthoCamera(out);
        GenericActor actor = new GenericActor(out);
        GenericActor gone = new GenericActor(out);
        gone.delete(out);
        scene.setCamera(out, camera);
        DispatchIndices.SceneMethods.getCamera(out, scene);
        scene.getTransform(out);
        scene.setTransform(out, translation(0, 0, 2), translation(0, 0, -2));
        scene.getTransform(out);
        scene.addRenderables(out, actor);
        scene.addClipRegion(out, new double[] {1, 0, 0, -1}, new double[] {1, 0, 0, -1});
        reply.clear();
        out.run(reply);
        reply.rewind();
        ObjectRef held = ObjectRef.read(reply);
        assertEquals(camera.key(), held.objectKey());
        assertNull(ModelScene.readTransform(reply));
        assertArrayEquals(translation(0, 0, 2), ModelScene.readTransform(reply));

        // A deleted renderable in an add list is a Java exception, and nothing of the list is
        // added; removal passes over it.
        scene.addRenderables(out, actor, gone);
        reply.clear();
        IllegalStateException stale =
                assertThrows(IllegalStateException.class, () -> out.run(reply));
        assertTrue(stale.getMessage().contains("object key"), stale.getMessage());
        scene.removeRenderables(out, gone, actor);
        scene.removeClipRegion(out, new double[] {1, 0, 0, -1});
        scene.setCamera(out, null);
        DispatchIndices.SceneMethods.getCamera(out, scene);
        reply.clear();
        out.run(reply);
        reply.rewind();
        assertTrue(ObjectRef.read(reply).isNone());
        scene.delete(out);
        camera.delete(out);
        actor.delete(out);
        reply.clear();
        out.run(reply);
    }

    @Test
    void aModelSceneRefusesToShowItselfOrAnySceneThatShowsIt() {
        NativeLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(1024);
        ModelScene a = new ModelScene(out);
        ModelScene b = new ModelScene(out);
        GenericActor actor = new GenericActor(out);
        b.addRenderables(out, a);
        reply.clear();
        out.run(reply);

        // Each would have the scene hear its own changes without end: a Java exception, and
        // nothing of the list added (the actor can be added afterwards).
        ModelScene[][] refused = {{a}, {b}};
        for (ModelScene[] list : refused) {
            a.addRenderables(out, actor, list[0]);
            reply.clear();
            IllegalArgumentException heard =
                    assertThrows(IllegalArgumentException.class, () -> out.run(reply));
            assertTrue(heard.getMessage().contains("hears its changes"), heard.getMessage());
        }
        a.addRenderables(out, actor);
        a.setVisible(out, false);
        a.delete(out);
        b.delete(out);
        actor.delete(out);
        reply.clear();
        out.run(reply);
    }
}
