package vandrile.legacy.eos;

public class EOS7R extends AbstractEOS {
    public EOS7R() {}

    public native void create();
}
