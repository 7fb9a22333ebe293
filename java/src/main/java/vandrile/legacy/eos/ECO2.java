package vandrile.legacy.eos;

/** The ECO2 module, kept to read older documents (a document converts it to an ECO2N). */
public class ECO2 extends EWASG {
    public ECO2() {}

    @Override
    public native void create();
}
