package vandrile.legacy.eos;

public class EOS3 extends AbstractEOS {
    public EOS3() {}

    public native void create();
}
