package vandrile.legacy.eos;

public class EOS7 extends AbstractEOS {
    public EOS7() {}

    public native void create();

    public native int getBrineProps();

    public native void setBrineProps(int option);
}
