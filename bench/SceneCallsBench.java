// The Java side of bench_scene_calls_jvm (scene_calls_jvm.cpp), which starts a VM with this
// class and the library's Java classes on its class path and times these methods. Both ask one
// generic actor's Object3D.isVisible the same number of times and count the visible answers:
// batched writes the calls with the class's command writer into a CommandBuffer and runs them in
// batches of a given size, as the application does; plain makes one JNI call per question, to a
// native that the benchmark program registers.

import java.nio.ByteBuffer;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.scene3d.nativebuffered.GenericActor;
import quenvale.scene3d.nativebuffered.Object3D;

public final class SceneCallsBench {
    private static final int MAX_BATCH = 10_000;
    private static CommandBuffer out;
    private static ByteBuffer reply;
    private static GenericActor actor;

    private SceneCallsBench() {}

    /** One plain JNI call: the actor's visible flag by its object key. */
    static native boolean isVisiblePlain(int objectKey);

    /** Makes the actor; answers its object key. */
    public static int setUp() {
        out = new CommandBuffer(MAX_BATCH * 16);
        reply = CommandBuffer.replyBuffer(MAX_BATCH);
        actor = new GenericActor(out);
        out.run(reply);
        return actor.key();
    }

    /** {@code commands} questions in batches of {@code perBatch}; answers how many were true. */
    public static int batched(int perBatch, int commands) {
        int visible = 0;
        for (int done = 0; done < commands; done += perBatch) {
            for (int i = 0; i < perBatch; i++) actor.isVisible(out);
            reply.clear();
            out.run(reply);
            for (int i = 0; i < perBatch; i++) {
                if (Object3D.readIsVisible(reply)) visible++;
            }
        }
        return visible;
    }

    /** {@code commands} questions, one JNI call each; answers how many were true. */
    public static int plain(int commands) {
        int key = actor.key();
        int visible = 0;
        for (int i = 0; i < commands; i++) {
            if (isVisiblePlain(key)) visible++;
        }
        return visible;
    }
}
