package appcheck;

import java.util.LinkedHashMap;
import java.util.Map;
import vandrile.core.ResMod;
import vandrile.gui.TetradDoc;
import vandrile.gui.ToughDoc;
import vandrile.legacy.core.MaterialIterator;
import vandrile.legacy.grid.CellIterator;
import vandrile.legacy.grid.GridShiftZ;

/**
 * An application's use of the native core through its own declarations of the classes whose
 * natives differ from this library's Java classes (the other classes are the library's). It loads
 * the library itself, as the application does: there is no vandrile.core.NativeLibrary here.
 */
public final class DeclaredClasses {
    private DeclaredClasses() {}

    public static void load() {
        System.loadLibrary("vandrile_jni");
    }

    /**
     * Calls natives of each of these classes on a stored TOUGH and TETRAD document and answers what
     * each call gave, by "Class.native"; a call that raised answers its throwable's class name.
     */
    public static Map<String, Object> use(String toughDocument, String tetradDocument) {
        Map<String, Object> seen = new LinkedHashMap<>();
        ToughDoc tough = new ToughDoc();
        tough.jniInit();
        seen.put("ToughDoc.readLegacyModel", tough.readLegacyModel(toughDocument));
        seen.put("ToughDoc.getLegacyEOS", tough.getLegacyEOS().getClass().getName());
        seen.put("ToughDoc.getLegacyExtraCellCount", tough.getLegacyExtraCellCount());
        GridShiftZ grid = tough.getLegacyGrid();
        seen.put("VandrileDoc.getLegacyGrid", grid.getClass().getName());
        seen.put("GridRect.getNumCells", grid.getNumCells());
        try {
            seen.put("GridShiftZ.getNumGridlines", grid.getNumGridlines(2));
        } catch (RuntimeException refused) {
            seen.put("GridShiftZ.getNumGridlines", refused.getClass().getName());
        }
        CellIterator cells = grid.getCellIterator();
        seen.put("CellIterator.next", cells.next().getId());
        seen.put("CellIterator.hasNext", cells.hasNext());
        MaterialIterator materials = tough.getLegacyMaterialIterator();
        seen.put("MaterialIterator.getCount", materials.getCount());
        seen.put("MaterialIterator.hasNext", materials.hasNext());
        ResMod model = tough.getLegacyModel();
        double[] bounds = new double[6];
        model.getBounds(bounds);
        seen.put("ResMod.getBounds", bounds[0] <= bounds[3]);
        tough.jniDelete();

        TetradDoc tetrad = new TetradDoc();
        tetrad.jniInit();
        seen.put("TetradDoc.readLegacyModel", tetrad.readLegacyModel(tetradDocument));
        seen.put("TetradDoc.jniCreateMaterial", tetrad.jniCreateMaterial() != null);
        GridShiftZ tetradGrid = tetrad.getLegacyGrid();
        seen.put("TetradDoc.getLegacyGrid", tetradGrid == null ? null : tetradGrid.getNumCells());
        tetrad.jniDelete();
        return seen;
    }
}
