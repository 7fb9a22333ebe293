package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import vandrile.core.NativeLibrary;

/**
 * A label drawn into a RenderBuffer (tag "display", under the tests' X server): a string renderer
 * with its text renderer, added to a scene renderer over a black background, shows its own red
 * where its anchor places it, and nothing once it is hidden.
 */
@Tag("display")
class StringRendererTest {
    private static final int WIDTH = 96;
    private static final int HEIGHT = 48;
    private static DisplayWindow display;
    private static RenderComponent canvas;
    private static CommandBuffer out;
    private static ByteBuffer reply;
    private static RenderWindow window;

    @BeforeAll
    static void showWindow() throws Exception {
        NativeLibrary.load();
        out = new CommandBuffer(1 << 12);
        reply = CommandBuffer.replyBuffer(256);
        display = DisplayWindow.open("string renderer test", 32, 32, out);
        canvas = display.canvas;
        window = display.window;
    }

    @AfterAll
    static void closeWindow() throws Exception {
        display.close();
    }

    /** Runs the written commands on the AWT thread, which owns the window's context group. */
    private static void run() throws Exception {
        DisplayWindow.runOnAwt(out, reply);
    }

    /**
     * The first and last columns of the pixels whose red is bright and whose green and blue are
     * dark (the label's own colour, not its renderer's blue), and their count.
     */
    private static int[] redColumns(ByteBuffer pixels) {
        int first = WIDTH;
        int last = -1;
        int count = 0;
        for (int i = 0; i + 2 < pixels.capacity(); i += 3) {
            int r = pixels.get(i) & 0xFF;
            int g = pixels.get(i + 1) & 0xFF;
            int b = pixels.get(i + 2) & 0xFF;
            if (r > 128 && g < 64 && b < 64) {
                int x = (i / 3) % WIDTH;
                first = Math.min(first, x);
                last = Math.max(last, x);
                count++;
            }
        }
        return new int[] {first, last, count};
    }

    @Test
    void aLabelIsVisibleInARenderBuffer() throws Exception {
        RenderBuffer buffer = new RenderBuffer(out);
        DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, buffer, window);
        DispatchIndices.ARenderSurfaceMethods.setSize(out, buffer, new int[] {WIDTH, HEIGHT});

        TextRenderer font = new TextRenderer(out);
        font.setSurface(out, buffer);
        font.setFontName(out, "DejaVu Sans");
        font.setFontSize(out, 20);
        font.setStyle(out, 0);
        font.setColor(out, new float[] {0, 0, 1, 1});
        StringRenderer label = new StringRenderer(out);
        label.setTextRenderer(out, font);
        label.setText(out, "Wq");
        label.setAnchor(out, new double[] {0, 0, 0}, null);
        label.setColor(out, new byte[] {(byte) 255, 0, 0, (byte) 255});

        SceneRenderer scene = new SceneRenderer(out);
        DispatchIndices.SceneRendererMethods.addObject(out, scene, label);
        ClearableBackground black = new ClearableBackground(out);
        DispatchIndices.ClearableBackgroundMethods.setColor(out, black, new float[] {0, 0, 0, 1});
        DispatchIndices.ClearableBackgroundMethods.setClearColor(out, black, true);
        RenderPanel panel = new RenderPanel(out);
        OverlayLayout layout = new OverlayLayout(out);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, black, 0, 1, 1);
        DispatchIndices.OverlayLayoutMethods.add(out, layout, scene, 0, 1, 1);
        DispatchIndices.RenderPanelMethods.setLayout(out, panel, layout);
        DispatchIndices.ARenderSurfaceMethods.setRoot(out, buffer, panel);
        run();

        ByteBuffer pixels = ByteBuffer.allocateDirect(WIDTH * 3 * HEIGHT);
        buffer.usePixels(pixels, WIDTH * 3);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer,
                new int[] {0, 0, WIDTH, HEIGHT});
        run();
        int[] span = redColumns(pixels);
        assertTrue(span[2] > 20, "the label's red pixels: " + span[2]);
        assertEquals(0, pixels.get(0) & 0xFF, "the background at a corner");
        // Without a camera the anchor at the origin is the buffer's centre, where the text starts.
        assertTrue(span[0] >= WIDTH / 2 - 2 && span[0] <= WIDTH / 2 + 4,
                "the text starts at column " + span[0]);

        // Hidden through Object3D, the same frame shows none of them.
        label.setVisible(out, false);
        DispatchIndices.RenderBufferMethods.renderRect(out, buffer,
                new int[] {0, 0, WIDTH, HEIGHT});
        run();
        assertEquals(0, redColumns(pixels)[2]);
    }
}
