package vandrile.legacy.eos;

public class EOS5 extends AbstractEOS {
    public EOS5() {}

    public native void create();
}
