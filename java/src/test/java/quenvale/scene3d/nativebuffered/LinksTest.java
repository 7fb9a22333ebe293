package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * Links between scene objects that the library refuses with IllegalArgumentException, changing
 * nothing: a panel in its own layouts (the VM used to end at the next change or isEnabled), and a
 * chain of labels deeper than the library's limit, built and walked on a thread with a Java
 * thread's default stack.
 */
class LinksTest {
    private static void run(CommandBuffer out, ByteBuffer reply) {
        reply.clear();
        out.run(reply);
        reply.rewind();
    }

    private static boolean isEnabled(RenderPanel panel, CommandBuffer out, ByteBuffer reply) {
        DispatchIndices.RenderPanelMethods.isEnabled(out, panel);
        run(out, reply);
        return DispatchIndices.RenderPanelMethods.readIsEnabled(reply);
    }

    @Test
    void aPanelIsNeverInItsOwnLayouts() {
        NativeLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(256);
        RenderPanel top = new RenderPanel(out);
        RenderPanel inner = new RenderPanel(out);
        BoxLayout box = new BoxLayout(out);
        OverlayLayout overlay = new OverlayLayout(out);
        ClearableBackground background = new ClearableBackground(out);
        // top -> box -> inner -> overlay -> background
        DispatchIndices.RenderPanelMethods.setLayout(out, top, box);
        DispatchIndices.RenderPanelMethods.setLayout(out, inner, overlay);
        DispatchIndices.BoxLayoutMethods.add(out, box, inner, 1, 0);
        DispatchIndices.OverlayLayoutMethods.add(out, overlay, background, 0, 1, 1);
        run(out, reply);

        List<Runnable> refused = List.of(
                () -> DispatchIndices.BoxLayoutMethods.add(out, box, top, 1, 0),
                () -> DispatchIndices.OverlayLayoutMethods.add(out, overlay, inner, 0, 1, 1),
                () -> DispatchIndices.OverlayLayoutMethods.add(out, overlay, top, 0, 1, 1),
                () -> DispatchIndices.RenderPanelMethods.setLayout(out, inner, box));
        for (Runnable link : refused) {
            link.run();
            reply.clear();
            IllegalArgumentException ring =
                    assertThrows(IllegalArgumentException.class, () -> out.run(reply));
            assertTrue(ring.getMessage().contains("hears its changes"), ring.getMessage());
            assertTrue(isEnabled(top, out, reply));
            assertTrue(isEnabled(inner, out, reply));
        }
        // A change of the background reaches both panels once: hidden, neither has anything to
        // draw.
        DispatchIndices.ARenderComponentMethods.setEnabled(out, background, false);
        run(out, reply);
        assertFalse(isEnabled(top, out, reply));
        for (NativeBox object : new NativeBox[] {top, inner, box, overlay, background}) {
            object.delete(out);
        }
        run(out, reply);
    }

    /**
     * Labels anchored in a chain, each new one at the bottom: the 258th is refused as too deep;
     * a change at the bottom, the bounds of the top and the deletes, which free the chain from
     * its top, all hold on a thread of 1 MiB of stack.
     */
    @Test
    void aChainOfLinksStopsAtTheLimitAndItsWalksHoldOnAJavaThread() throws Exception {
        NativeLibrary.load();
        Throwable[] thrown = new Throwable[1];
        Thread thread = new Thread(null, () -> {
            try {
                buildAndWalkAChainOfLabels();
            } catch (Throwable e) {
                thrown[0] = e;
            }
        }, "links", 1 << 20);
        thread.start();
        thread.join();
        if (thrown[0] instanceof Exception e) throw e;
        if (thrown[0] instanceof Error error) throw error;
        if (thrown[0] != null) throw new AssertionError(thrown[0]);
    }

    private static void buildAndWalkAChainOfLabels() {
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(256);
        List<StringRenderer> labels = new ArrayList<>();
        labels.add(new StringRenderer(out));
        run(out, reply);
        double[] point = {0, 0, 0};
        for (;;) {
            StringRenderer next = new StringRenderer(out);
            labels.get(labels.size() - 1).setAnchor(out, point, next);
            reply.clear();
            try {
                out.run(reply);
            } catch (IllegalArgumentException tooDeep) {
                assertTrue(tooDeep.getMessage().contains("more than 256 links deep"),
                        tooDeep.getMessage());
                next.delete(out);
                break;
            }
            labels.add(next);
            assertTrue(labels.size() <= 1000, "no link was refused");
        }
        assertEquals(257, labels.size());
        StringRenderer bottom = labels.get(labels.size() - 1);
        StringRenderer top = labels.get(0);
        bottom.setVisible(out, false);
        bottom.setVisible(out, true);
        BoundsCalculator box = new BoundsCalculator(out);
        box.addObjects(out, top);
        top.isVisible(out);
        run(out, reply);
        assertTrue(Object3D.readIsVisible(reply));
        for (int i = labels.size() - 1; i >= 0; --i) labels.get(i).delete(out);
        box.delete(out);
        run(out, reply);
    }
}
