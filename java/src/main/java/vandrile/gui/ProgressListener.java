package vandrile.gui;

/**
 * Told how far a long load has come: {@code done} of {@code total} bytes of the file's data. It
 * hears the first report, then at most one every 100 ms, and the end of the data ({@code done ==
 * total}); the work after the data (completing the model) follows that. It is called on the
 * thread that runs the load; an exception it throws stops the load, which leaves the document as
 * it was and throws that exception to the caller of the load.
 */
@FunctionalInterface
public interface ProgressListener {
    void progress(long done, long total);
}
