package vandrile.core;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Map;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import vandrile.legacy.nmt.AttributeSet;

/** AttributeSet.toMap with an attribute kind that has no Java form. */
class AttributeSetMapTest {
    @BeforeAll
    static void load() {
        ParamTestSupport.load();
    }

    @Test
    void anAttributeKindWithoutJavaFormMapsToNull() {
        AttributeSet set = new AttributeSet();
        set.create();
        try {
            ParamTestSupport.putExtraCellRef(set, "cell");
            set.addAttribute("n", 2);
            Map<String, Object> map = set.toMap();
            assertEquals(2, map.size());
            assertTrue(map.containsKey("cell"));
            assertNull(map.get("cell"));
            assertEquals(2, map.get("n"));
        } finally {
            set.destroy();
        }
    }
}
