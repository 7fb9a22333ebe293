package vandrile.legacy.eos;

public class EOS2 extends AbstractEOS {
    public EOS2() {}

    public native void create();
}
