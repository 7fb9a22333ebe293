import java.awt.EventQueue;
import java.awt.Frame;
import java.awt.GraphicsEnvironment;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicBoolean;
import javax.imageio.ImageIO;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.NativeManager;
import quenvale.nmt.NmtModel;
import quenvale.nmt.Region;
import quenvale.nmt.RegionIterator;
import quenvale.scene3d.nativebuffered.ClearableBackground;
import quenvale.scene3d.nativebuffered.DispatchIndices;
import quenvale.scene3d.nativebuffered.GeomDisplay;
import quenvale.scene3d.nativebuffered.ModelScene;
import quenvale.scene3d.nativebuffered.NativeMaterial;
import quenvale.scene3d.nativebuffered.OrthoCamera;
import quenvale.scene3d.nativebuffered.OverlayLayout;
import quenvale.scene3d.nativebuffered.RenderComponent;
import quenvale.scene3d.nativebuffered.RenderFile;
import quenvale.scene3d.nativebuffered.RenderPanel;
import quenvale.scene3d.nativebuffered.RenderWindow;
import quenvale.scene3d.nativebuffered.SceneRenderer;
import vandrile.core.NativeLibrary;
import vandrile.core.TetradConstants;
import vandrile.legacy.core.ToughConstants;
import vandrile.legacy.eos.EOS3;
import vandrile.legacy.grid.CellIterator;
import vandrile.legacy.grid.CellXYZ;
import vandrile.legacy.grid.GridRect;
import vandrile.legacy.nmt.AttributeSet;
import vandrile.legacy.value.PolyFunc;
import vandrile.legacy.value.ValueConst;
import vandrile.legacy.value.ValueLinear3D;
import vandrile.legacy.value.ValueTable1D;

/**
 * What the native core offers the application today, driven the way the application drives it:
 * values and polynomials made and evaluated through their natives, a TOUGH document and material
 * and a TETRAD material described by parameters in attribute sets, a cell's initial state set
 * through a fluid-property module, a rectilinear grid and its cells, a topology model walked
 * from Java, the command bridge
 * that runs batches of commands, and (under an X display) a small model scene drawn off screen
 * into a PNG file. Prints a short summary; every result is checked, and a result that
 * differs from what was put in is printed as "unexpected" and ends the program with status 1.
 */
public final class Example {
    private static int failures = 0;

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.out.println("unexpected: " + what);
            ++failures;
        }
    }

    private static String num(double d) {
        String s = String.format(Locale.ROOT, "%.6g", d);
        // Trailing zeros of the fraction only: 100000 stays as it is.
        return s.contains(".") ? s.replaceAll("\\.?0+(e|$)", "$1") : s;
    }

    public static void main(String[] args) throws Exception {
        NativeLibrary.load();
        System.out.println("Vandrile native core: vandrile_jni loaded");

        ValueConst porosity = new ValueConst();
        ValueLinear3D permeability = new ValueLinear3D();
        ValueTable1D saturation = new ValueTable1D();
        PolyFunc viscosity = new PolyFunc();
        AttributeSet document = new AttributeSet();
        AttributeSet sands = new AttributeSet();
        AttributeSet shale = new AttributeSet();
        porosity.create();
        permeability.create();
        saturation.create();
        viscosity.create();
        document.create();
        sands.create();
        shale.create();
        try {
            values(porosity, permeability, saturation, viscosity);
            tough(document, sands, permeability);
            tetrad(shale, porosity, permeability);
            module();
            grid();
            topology();
            bridge();
            modelScene();
        } finally {
            // The sets refer to the values without owning them: sets go first.
            shale.destroy();
            sands.destroy();
            document.destroy();
            viscosity.delete();
            saturation.delete();
            permeability.delete();
            porosity.delete();
        }
        if (failures > 0) {
            System.out.println(failures + " unexpected result(s)");
            System.exit(1);
        }
        System.out.println("All results as expected.");
    }

    private static void values(ValueConst porosity, ValueLinear3D permeability,
            ValueTable1D saturation, PolyFunc viscosity) {
        System.out.println("Values");
        porosity.setValue(0.25);
        check(porosity.getValue(10, 20, 30) == 0.25, "a constant value varies");
        System.out.println("  constant: " + num(porosity.getValue(10, 20, 30)) + " everywhere");

        // 1e-12 at the origin, growing along x and y, falling with depth.
        permeability.setValue(1e-12, 2e-15, 1e-15, -5e-15);
        double at = permeability.getValue(100, 200, 50);
        check(Math.abs(at - (1e-12 + 2e-13 + 2e-13 - 2.5e-13)) < 1e-24,
                "the linear value at (100, 200, 50) is " + at);
        System.out.println("  linear in x, y, z: " + num(permeability.getValue(0, 0, 0))
                + " at the origin, " + num(at) + " at (100, 200, 50)");

        double[] xs = {0.2, 0.5, 1.0};
        double[] ys = {0.0, 0.4, 1.0};
        saturation.setData(3, xs, ys);
        check(saturation.getNumPoints() == 3, "the table holds " + saturation.getNumPoints());
        double mid = saturation.getValue(0.35);
        check(Math.abs(mid - 0.2) < 1e-12, "the table gives " + mid + " at 0.35");
        check(saturation.getValue(0.0) == 0.0 && saturation.getValue(2.0) == 1.0,
                "the table does not hold its end values beyond its points");
        System.out.println("  table of " + saturation.getNumPoints() + " points: " + num(mid)
                + " at 0.35, " + num(saturation.getValue(0.0)) + " below its first point, "
                + num(saturation.getValue(2.0)) + " beyond its last");

        viscosity.setSize(3);
        viscosity.setCoeff(0, 1.0e-3);
        viscosity.setCoeff(1, -2.0e-6);
        viscosity.setCoeff(2, 5.0e-9);
        StringBuilder coeffs = new StringBuilder();
        for (int i = 0; i < viscosity.getSize(); ++i) {
            coeffs.append(i == 0 ? "" : ", ").append(num(viscosity.getCoeff(i)));
        }
        check(viscosity.getSize() == 3 && viscosity.getCoeff(2) == 5.0e-9,
                "the polynomial's coefficients changed");
        System.out.println("  polynomial of " + viscosity.getSize() + " coefficients: " + coeffs);
    }

    private static void tough(AttributeSet document, AttributeSet sands,
            ValueLinear3D permeability) {
        ToughConstants.setTITLE(document, "Two-layer aquifer");
        ToughConstants.setMATNAME(sands, "SANDS");
        ToughConstants.setDROK(sands, 2650.0);
        ToughConstants.setPOR(sands, 0.35);
        ToughConstants.setPERMX(sands, 1.0e-12);
        ToughConstants.setPERMY(sands, 1.0e-12);
        ToughConstants.setPERMZ(sands, 1.0e-13);
        ToughConstants.initPOR(sands, 0.1);  // a default: the value set before stays
        ToughConstants.setPMX(sands, permeability);
        ToughConstants.setMaterial(document, sands);

        AttributeSet material = ToughConstants.getMaterial(document);
        String name = ToughConstants.getMATNAME(material);
        double por = ToughConstants.getPOR(material);
        Object pmx = ToughConstants.getPMX(material);
        check("Two-layer aquifer".equals(ToughConstants.getTITLE(document)), "the title changed");
        check("SANDS".equals(name), "the material is named " + name);
        check(ToughConstants.getDROK(material) == 2650.0, "the rock density changed");
        check(por == 0.35, "the porosity is " + por);
        check(pmx instanceof ValueLinear3D
                        && ((ValueLinear3D) pmx).getValue(1, 2, 3) == permeability.getValue(1, 2, 3),
                "the permeability modifier is not the value set");
        System.out.println("TOUGH document \"" + ToughConstants.getTITLE(document) + "\"");
        System.out.println("  material " + name + ": rock density "
                + num(ToughConstants.getDROK(material)) + ", porosity " + num(por)
                + ", permeability " + num(ToughConstants.getPERMX(material)) + " / "
                + num(ToughConstants.getPERMY(material)) + " / "
                + num(ToughConstants.getPERMZ(material)) + ", modifier a "
                + pmx.getClass().getSimpleName());
    }

    private static void tetrad(AttributeSet shale, ValueConst porosity,
            ValueLinear3D permeability) {
        TetradConstants.setMatName(shale, "SHALE");
        TetradConstants.setPOR(shale, porosity);
        TetradConstants.setPERMX(shale, permeability);
        TetradConstants.setACTIVE(shale, 1);
        Object por = TetradConstants.getPOR(shale);
        Object permx = TetradConstants.getPERMX(shale);
        check("SHALE".equals(TetradConstants.getMatName(shale)), "the TETRAD material's name");
        check(por instanceof ValueConst && ((ValueConst) por).getValue() == 0.25,
                "the TETRAD porosity is not the constant set");
        check(permx instanceof ValueLinear3D, "the TETRAD permeability is not the linear value");
        check(TetradConstants.getACTIVE(shale) == 1, "the material is not active");
        System.out.println("TETRAD material " + TetradConstants.getMatName(shale) + ": porosity "
                + num(((ValueConst) por).getValue()) + " (" + por.getClass().getSimpleName()
                + "), permeability a " + permx.getClass().getSimpleName() + ", active "
                + TetradConstants.getACTIVE(shale));
    }

    private static void module() {
        EOS3 eos3 = new EOS3();
        eos3.create();
        AttributeSet cell = new AttributeSet();
        cell.create();
        try {
            // Pressure, gas saturation + 10 and temperature: the two-phase format.
            boolean taken = eos3.setState(cell, new double[] {1e5, 10.4, 20});
            check(taken, "EOS3 refused a two-phase state");
            check(eos3.getVarFormat(cell) == 1, "the state is not in the two-phase format");
            ValueConst sg = (ValueConst) eos3.getLogicalVar(cell, 3);
            check(Math.abs(sg.getValue() - 0.4) < 1e-12, "the gas saturation is " + sg.getValue());
            System.out.println("Module EOS3: " + eos3.getNK() + " components ("
                    + eos3.getComponentName(1) + ", " + eos3.getComponentName(2) + "), a cell at "
                    + num(1e5) + " Pa and 20 C with " + eos3.getLogicalVarName(3).toLowerCase(Locale.ROOT)
                    + " " + num(sg.getValue()));
        } finally {
            cell.destroy();
            eos3.delete();
        }
    }

    // A rectilinear grid of 3 x 2 x 1 cells made from Java: its cells by index and by position,
    // the iterator over all of them, and an index outside the grid refused.
    private static void grid() {
        GridRect grid = new GridRect();
        grid.jniCreate(0, 0, 0, new double[] {10, 10, 20}, new double[] {5, 5}, new double[] {2});
        try {
            check(grid.getNumCells() == 6, "the grid has " + grid.getNumCells() + " cells");
            CellXYZ last = grid.getCellByIndex(2, 1, 0);
            check(last.getId() == 6 && last.getX1() == 30.0 && last.getDX() == 20.0,
                    "the last cell is cell " + last.getId() + " at x " + last.getX1());
            check(grid.getCellByPos(25, 7, 1).getId() == 6, "the cell at (25, 7, 1)");
            int walked = 0;
            for (CellIterator cells = grid.getCellIterator(); cells.hasNext(); cells.next()) {
                ++walked;
            }
            check(walked == 6, "the iterator walked " + walked + " cells");
            System.out.println(String.format(Locale.ROOT,
                    "Grid: %d cells, %d walked; cell %d of (2, 1, 0) is centred at x = %.1f",
                    grid.getNumCells(), walked, last.getId(), last.getX1()));
            try {
                grid.getCellByIndex(3, 0, 0);
                check(false, "a cell outside the grid was answered");
            } catch (IndexOutOfBoundsException e) {
                System.out.println("  a cell outside the grid was refused: " + e.getMessage());
            }
        } finally {
            grid.jniDestroy();
        }
    }

    private static void topology() {
        NmtModel model = new NmtModel();
        model.jniInit();
        Region outer = model.getOuterRegion();
        RegionIterator regions = new RegionIterator();
        regions.jniInit(model);
        int count = 0;
        for (; regions.isValid(); regions.next()) {
            Region r = regions.getCurrent();
            check(r.id() == outer.id(), "a region besides the outer one");
            r.jniDelete();
            ++count;
        }
        regions.jniDelete();
        check(count == 1, "a new model has " + count + " regions");
        System.out.println("Topology model: a new model has " + count + " region, the outer one (id "
                + outer.id() + ")");
        model.jniDelete();
        // The region's handle outlives its model; using it is refused, not a crash.
        try {
            outer.id();
            check(false, "a region of a deleted model answered");
        } catch (IllegalStateException e) {
            System.out.println("  a region of the deleted model was refused: " + e.getMessage());
        }
        outer.jniDelete();
    }

    private static void bridge() {
        ByteBuffer in = ByteBuffer.allocateDirect(64).order(ByteOrder.LITTLE_ENDIAN);
        ByteBuffer out = ByteBuffer.allocateDirect(64).order(ByteOrder.LITTLE_ENDIAN);
        System.out.println("Command bridge");

        // An empty batch runs and replies nothing.
        NativeManager.dispatch(in, out, 0, false, 0, 0);
        System.out.println("  an empty batch ran");

        // A command naming a class the library does not know fails with an exception that
        // carries the library's text, and the bridge stays usable.
        in.put(NativeManager.CREATE).putInt(12345).putInt(NativeManager.newObjectKey());
        try {
            NativeManager.dispatch(in, out, 1, false, 0, 0);
            check(false, "the unknown class was accepted");
        } catch (Exception e) {
            System.out.println("  a command for an unknown class was refused: " + e.getMessage());
        }
        NativeManager.dispatch(in, out, 0, false, 0, 0);
        System.out.println("  the bridge runs batches after the refusal");
    }

    /** Little-endian words of a geometry stream or material record, as the application writes. */
    private static final class Words {
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        private final ByteBuffer word = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN);

        Words u32(int value) {
            word.clear();
            word.putInt(value);
            bytes.write(word.array(), 0, 4);
            return this;
        }

        Words f32(float... values) {
            for (float v : values) u32(Float.floatToRawIntBits(v));
            return this;
        }

        /** One triangle record: no texture coordinates, normals or edge flags, and its attributes. */
        Words triangle(float[] colour, int material, float... corners) {
            u32(4).u32(0).u32(0).u32(0);
            bytes.write(1); // counter-clockwise
            // Colour, material key, line width, line stipple, point size, flags.
            f32(colour).u32(material).f32(1).u32(0x1FFFF).f32(1).u32(0);
            return f32(corners);
        }

        byte[] bytes() {
            return bytes.toByteArray();
        }
    }

    /** A material record lit in the colour, opaque, without emission, specular light or textures. */
    private static byte[] material(float[] colour) {
        float[] black = {0, 0, 0, 1};
        Words w = new Words();
        w.f32(colour).u32(0).f32(0); // ambient: colour, texture, factor
        w.u32(0).f32(1);
        w.f32(colour).u32(0).f32(0); // diffuse
        w.f32(black).u32(0).f32(0); // emission
        w.u32(0);
        w.f32(1, 1, 1, 1).u32(0).f32(0); // opacity
        w.f32(black).u32(0).f32(0);
        w.f32(black).u32(0).f32(0); // specular
        w.f32(0).u32(0); // shininess
        return w.bytes();
    }

    /**
     * A model scene of two triangles from one geometry stream (the left one red through its
     * material, the right one green by its own colour) seen through an orthographic camera fitted
     * to it, drawn off screen into a PNG file over a blue background. The GL context comes from a
     * small window, so this part needs an X display (Xvfb will do) and is skipped without one.
     */
    private static void modelScene() throws Exception {
        System.out.println("Model scene");
        if (GraphicsEnvironment.isHeadless()) {
            System.out.println("  skipped: no X display (run under Xvfb to draw it)");
            return;
        }
        final int size = 96;
        CommandBuffer out = new CommandBuffer(1 << 12);
        ByteBuffer reply = CommandBuffer.replyBuffer(64);
        Frame[] frame = new Frame[1];
        RenderComponent canvas = new RenderComponent();
        EventQueue.invokeAndWait(() -> {
            frame[0] = new Frame("model scene");
            canvas.setSize(16, 16);
            frame[0].add(canvas);
            frame[0].pack();
            frame[0].setVisible(true);
        });
        File dir = Files.createTempDirectory("vandrile-example").toFile();
        File png = new File(dir, "model-scene.png");
        try {
            for (int i = 0; i < 200 && !canvas.isShowing(); ++i) Thread.sleep(10);
            RenderWindow window = new RenderWindow(out);
            runOnAwt(out, reply);
            AtomicBoolean made = new AtomicBoolean();
            EventQueue.invokeAndWait(() -> made.set(canvas.initResources(window.key(), 0, 1, 0, 2,
                    new int[] {8, 8, 8, 8}, 0, new int[] {0, 0, 0, 0}, 24, 8)));
            check(made.get(), "no GL context for the window");
            if (!made.get()) return;

            float[] red = {1, 0, 0, 1};
            float[] green = {0, 1, 0, 1};
            NativeMaterial redMaterial = new NativeMaterial(out);
            redMaterial.init(out, material(red));
            Words stream = new Words().u32(0).u32(2).u32(0).u32(0); // quads, triangles, lines, points
            stream.triangle(red, redMaterial.key(), -2, -1, 0, -0.2f, -1, 0, -1.1f, 1, 0);
            stream.triangle(green, 0, 0.2f, -1, 0, 2, -1, 0, 1.1f, 1, 0);
            GeomDisplay display = new GeomDisplay(out);
            display.init(out, stream.u32(0).bytes());
            ModelScene scene = new ModelScene(out);
            scene.addSceneObjects(out, display);
            OrthoCamera camera = new OrthoCamera(out);
            double[] box = {-2, -1, 0, 2, 1, 0};
            camera.fitToBox(out, box);
            camera.fitClipRangeToBox(out, box, 0.1);
            scene.setCamera(out, camera);
            SceneRenderer renderer = new SceneRenderer(out);
            DispatchIndices.SceneRendererMethods.setCamera(out, renderer, camera);
            DispatchIndices.SceneRendererMethods.addObject(out, renderer, scene);
            ClearableBackground background = new ClearableBackground(out);
            DispatchIndices.ClearableBackgroundMethods.setColor(out, background,
                    new float[] {0, 0, 1, 1});
            DispatchIndices.ClearableBackgroundMethods.setClearColor(out, background, true);
            OverlayLayout layout = new OverlayLayout(out);
            DispatchIndices.OverlayLayoutMethods.add(out, layout, background, 0, 1, 1);
            DispatchIndices.OverlayLayoutMethods.add(out, layout, renderer, 0, 1, 1);
            RenderPanel panel = new RenderPanel(out);
            DispatchIndices.RenderPanelMethods.setLayout(out, panel, layout);
            RenderFile file = new RenderFile(out);
            DispatchIndices.VirtualRenderSurfaceMethods.setShareSurface(out, file, window);
            DispatchIndices.ARenderSurfaceMethods.setSize(out, file, new int[] {size, size});
            DispatchIndices.ARenderSurfaceMethods.setRoot(out, file, panel);
            DispatchIndices.RenderFileMethods.renderToFile(out, file, png.getPath(),
                    new int[] {0, 0, size, size});
            runOnAwt(out, reply);

            BufferedImage image = ImageIO.read(png);
            check(image != null && image.getWidth() == size, "the PNG was not written");
            if (image != null) {
                int left = image.getRGB(size * 3 / 10, size / 2) & 0xFFFFFF;
                int right = image.getRGB(size * 7 / 10, size / 2) & 0xFFFFFF;
                int corner = image.getRGB(0, 0) & 0xFFFFFF;
                check((left >> 16) > 0x60 && (left & 0xFFFF) < 0x3030,
                        String.format("the left triangle is %06x, not red", left));
                check(((right >> 8) & 0xFF) > 0x60 && (right & 0xFF00FF) < 0x300030,
                        String.format("the right triangle is %06x, not green", right));
                check(corner == 0x0000FF, String.format("the background is %06x", corner));
            }
            System.out.println("  two triangles, one with a material, drawn " + size + " x " + size
                    + " into " + png.getPath());

            display.delete(out);
            scene.delete(out);
            renderer.delete(out);
            background.delete(out);
            layout.delete(out);
            panel.delete(out);
            file.delete(out);
            camera.delete(out);
            redMaterial.delete(out);
            runOnAwt(out, reply);
            EventQueue.invokeAndWait(() -> canvas.freeResources(window.key()));
        } finally {
            EventQueue.invokeAndWait(() -> frame[0].dispose());
        }
    }

    /** Runs the written commands on the AWT thread, which owns the window's GL context group. */
    private static void runOnAwt(CommandBuffer out, ByteBuffer reply) throws Exception {
        RuntimeException[] error = new RuntimeException[1];
        EventQueue.invokeAndWait(() -> {
            try {
                reply.clear();
                out.run(reply);
            } catch (RuntimeException e) {
                error[0] = e;
            }
        });
        if (error[0] != null) throw error[0];
    }
}
