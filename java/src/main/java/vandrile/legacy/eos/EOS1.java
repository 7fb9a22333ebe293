package vandrile.legacy.eos;

public class EOS1 extends AbstractEOS {
    public EOS1() {}

    public native void create();
}
