package quenvale.scene3d.nativebuffered;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * Geometry streams and material records of format version 6, written as the application writes
 * them (little-endian): enough for the tests of the displays that read them.
 */
final class GeomStreams {
    private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    private final ByteBuffer word = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN);

    GeomStreams u32(int value) {
        word.clear();
        word.putInt(value);
        bytes.write(word.array(), 0, 4);
        return this;
    }

    GeomStreams f32(float value) {
        return u32(Float.floatToRawIntBits(value));
    }

    GeomStreams floats(float... values) {
        for (float v : values) f32(v);
        return this;
    }

    byte[] bytes() {
        return bytes.toByteArray();
    }

    /**
     * A stream of triangles, each of the colour and material key (0 for none), corners given as
     * nine floats per triangle.
     */
    static byte[] triangles(float[] colour, int material, float[]... corners) {
        GeomStreams s = new GeomStreams();
        s.u32(0).u32(corners.length).u32(0).u32(0);
        for (float[] triangle : corners) {
            // Tag, no texture coordinates, normals or edge flags, counter-clockwise.
            s.u32(4).u32(0).u32(0).u32(0);
            s.bytes.write(1);
            // The attribute block: colour, material, line width, stipple, point size, flags.
            s.floats(colour).u32(material).f32(1).u32(0x1FFFF).f32(1).u32(0);
            s.floats(triangle);
        }
        return s.u32(0).bytes();
    }

    /** A material record whose diffuse colour is given, without textures. */
    static byte[] material(float[] diffuse) {
        GeomStreams s = new GeomStreams();
        float[] black = {0, 0, 0, 1};
        s.floats(black).u32(0).f32(0); // ambient
        s.u32(0).f32(1); // texture of channel 128, property 1
        s.floats(diffuse).u32(0).f32(0); // diffuse
        s.floats(black).u32(0).f32(0); // emission
        s.u32(0); // normal texture
        for (int channel = 0; channel < 3; channel++) s.floats(black).u32(0).f32(0);
        s.f32(0).u32(0); // shininess and its texture
        return s.bytes();
    }

    /**
     * A material record of the colour for ambient and diffuse light, opaque (an opacity channel of
     * white), without emission, specular light or textures.
     */
    static byte[] opaqueMaterial(float[] colour) {
        float[] black = {0, 0, 0, 1};
        float[] white = {1, 1, 1, 1};
        GeomStreams s = new GeomStreams();
        s.floats(colour).u32(0).f32(0); // ambient: colour, texture, factor
        s.u32(0).f32(1); // texture of channel 128, property 1
        s.floats(colour).u32(0).f32(0); // diffuse
        s.floats(black).u32(0).f32(0); // emission
        s.u32(0); // normal texture
        s.floats(white).u32(0).f32(0); // opacity
        s.floats(black).u32(0).f32(0); // channel 64
        s.floats(black).u32(0).f32(0); // specular
        s.f32(0).u32(0); // shininess and its texture
        return s.bytes();
    }
}
