package vandrile.legacy.eos;

public class EOS4 extends AbstractEOS {
    public EOS4() {}

    public native void create();
}
