package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.scene3d.navtools.CursorTool;
import vandrile.core.NativeLibrary;

/**
 * The display objects besides the geometry driven from Java through the writers the build writes
 * from their native tables: the grid's spacing, the origin marker's matrix and colour, a raster
 * without a picture, and the cursor tool's state, each call read exactly as written.
 */
class DisplayObjectsTest {
    @Test
    void writtenFromTheirTablesAndReadBack() {
        NativeLibrary.load();
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(512);

        GridSnapperDisp grid = new GridSnapperDisp(out);
        grid.setColors(out, new float[] {1, 0, 0, 1}, new float[] {0, 1, 0, 1});
        grid.setFlags(out, true, true);
        grid.setSpacing(out, 2.5);
        grid.getSpacing(out);
        OriginDisp origin = new OriginDisp(out);
        origin.getColor(out);
        double[] moved = {1, 0, 0, 8, 0, 1, 0, -4, 0, 0, 1, 0, 0, 0, 0, 1};
        origin.setMatrix(out, moved);
        origin.getMatrix(out);
        RasterObj raster = new RasterObj(out);
        raster.setImage(out, null);
        raster.getImage(out);
        raster.setAlpha(out, 0.5f);
        raster.setTransform(out, moved);
        CursorTool tool = new CursorTool(out);
        tool.setState(out, true, new double[] {100, 50}, new double[] {20, 80}, true,
                new float[] {0, 1, 1, 1}, new float[] {1, 0, 1, 1}, new float[] {1, 1, 1, 1},
                false, true, true);
        tool.isVisible(out);
        out.run(reply);
        reply.rewind();
        assertEquals(2.5, GridSnapperDisp.readSpacing(reply));
        assertArrayEquals(new float[] {1, 1, 1, 1}, OriginDisp.readColor(reply));
        assertArrayEquals(moved, OriginDisp.readMatrix(reply));
        assertTrue(RasterObj.readImage(reply).isNone());
        assertTrue(Object3D.readIsVisible(reply));

        for (IObject object : new IObject[] {grid, origin, raster, tool}) object.delete(out);
        out.run(reply);
    }
}
