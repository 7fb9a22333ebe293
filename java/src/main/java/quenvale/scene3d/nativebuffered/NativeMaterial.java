package quenvale.scene3d.nativebuffered;

import quenvale.io.nativexfer.CommandBuffer;

/**
 * The material of the primitives of geometry streams that name it by key: colours, factors and
 * textures of its channels, set from one material record (format version 6).
 */
public class NativeMaterial extends NativeBox implements DispatchIndices.NativeMaterialMethods {
    public NativeMaterial(CommandBuffer out) {
        super(out, NativeMaterial.class);
    }

    /** Writes the init command that sets the material from the record. */
    public void init(CommandBuffer out, byte[] materialRecord) {
        DispatchIndices.NativeMaterialMethods.init(out, this, materialRecord);
    }
}
