package quenvale.scene3d.nativebuffered;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import quenvale.io.nativexfer.CommandBuffer;
import quenvale.io.nativexfer.testclasses.TestClassesLibrary;

/**
 * Every picture of the decoding fuzz corpora, hostile ones among them, given to a NativeImage as a
 * file and decoded as a raster object's draw decodes it, on a Java thread with a 1 MiB stack (tag
 * "pictures", a VM of its own): each is refused or decoded at the size its header claims, within
 * a time bound, and the VM lives on to decode an ordinary picture after them.
 */
@Tag("pictures")
class HostilePicturesTest {
    private static final long STACK = 1 << 20;
    // A decode is two loads, the header's and the pixels', each of which may wait 30 s for a
    // decoder to start and then gets 5 s plus a second per 16 MiB of file and of claimed picture;
    // the corpus's pictures claim at most the decoding limit (1 GiB): 99 s a load. Past twice that,
    // with a margin, the library has not kept its own deadlines. (On a loaded machine a sanitized
    // decoder took more than 90 s for both loads of a picture whose claim is large.)
    private static final long BOUND_MILLIS = 220_000;
    // The library's decoding limit as its load routine leaves it, in bytes (a pixel takes one at
    // least).
    private static final long DECODING_LIMIT = 1L << 30;
    // Seeds of ordinary pictures that must decode.
    private static final Set<String> ORDINARY = Set.of("png-32", "jpg-24", "tif-32", "gif-8");

    private static Path tests;
    private static List<String> paths;

    @TempDir static Path scratch;

    @BeforeAll
    static void load() throws IOException {
        TestClassesLibrary.load();
        tests = Path.of(System.getProperty("vandrile.testData"));
        paths = fuzzTargetPaths();
    }

    /**
     * The paths the fuzz targets give a picture, picked by its input's first byte, as
     * tests/fuzz/ImageDecodePaths.h lists them.
     */
    private static List<String> fuzzTargetPaths() throws IOException {
        String header = Files.readString(tests.resolve("fuzz/ImageDecodePaths.h"));
        String list = header.substring(header.indexOf('{'), header.indexOf('}'));
        List<String> found = new ArrayList<>();
        Matcher quoted = Pattern.compile("\"([^\"]*)\"").matcher(list);
        while (quoted.find()) found.add(quoted.group(1));
        assertTrue(found.size() > 30, "the paths of ImageDecodePaths.h");
        return found;
    }

    private record Outcome(String name, int[] answer, long millis, Throwable failure) {}

    /** The path the fuzz targets give the input. */
    private static String path(Path input) throws IOException {
        byte[] first = new byte[1];
        try (var in = Files.newInputStream(input)) {
            if (in.read(first) != 1) return "";
        }
        return paths.get((first[0] & 0xFF) % paths.size());
    }

    /** The input as a file named as the fuzz targets name it, decoded on a thread of 1 MiB. */
    private static Outcome decode(Path input) throws Exception {
        byte[] bytes = Files.readAllBytes(input);
        String name = input.getFileName().toString();
        String path = path(input);
        String extension = path.isEmpty() ? "" : path.substring(path.lastIndexOf('.'));
        Path file = scratch.resolve(name + extension);
        Files.write(file, bytes.length == 0 ? bytes : Arrays.copyOfRange(bytes, 1, bytes.length));

        int[][] answer = new int[1][];
        Throwable[] failure = new Throwable[1];
        Thread thread = new Thread(null, () -> {
            try {
                CommandBuffer out = new CommandBuffer(1 << 10);
                ByteBuffer reply = CommandBuffer.replyBuffer(64);
                // Named by its file, as the application names its images: the header answer
                // goes by the name's extension.
                NativeImage image = new NativeImage(out);
                image.setPath(out, file.toString());
                out.run(reply);
                NativeImage.associateFilename(image.key(), file.toString(), false);
                answer[0] = TestClassesLibrary.decodePicture(image.key());
                image.delete(out);
                out.run(reply);
            } catch (Throwable t) {
                failure[0] = t;
            }
        }, "picture " + name, STACK);
        long start = System.nanoTime();
        thread.start();
        thread.join(BOUND_MILLIS);
        long millis = (System.nanoTime() - start) / 1_000_000;
        if (thread.isAlive()) fail(name + " still decoding after " + millis + " ms");
        Files.delete(file);
        return new Outcome(name, answer[0], millis, failure[0]);
    }

    /**
     * The inputs of both corpora, each content once: the claims corpus repeats many of the decoding
     * corpus's inputs, some of which take a sanitized decoder tens of seconds.
     */
    private static List<Path> corpus() throws IOException {
        Set<Path> inputs = new TreeSet<>();
        for (String folder : new String[] {"image_decode", "image_claims"}) {
            try (Stream<Path> files = Files.list(tests.resolve("fuzz/corpus").resolve(folder))) {
                files.filter(Files::isRegularFile).forEach(inputs::add);
            }
        }
        Set<ByteBuffer> contents = new HashSet<>();
        List<Path> distinct = new ArrayList<>();
        for (Path input : inputs) {
            if (contents.add(ByteBuffer.wrap(Files.readAllBytes(input)))) distinct.add(input);
        }
        return distinct;
    }

    @Test
    void everyCorpusPictureIsRefusedOrDecodedAsClaimedAndTheVmLivesOn() throws Exception {
        List<Path> inputs = corpus();
        assertTrue(inputs.size() > 100, "the corpora hold " + inputs.size() + " files");
        List<String> problems = new ArrayList<>();
        int refused = 0;
        for (Path input : inputs) {
            Outcome outcome = decode(input);
            String name = outcome.name();
            if (outcome.failure() != null) {
                problems.add(name + ": " + outcome.failure());
                continue;
            }
            int[] a = outcome.answer();
            boolean decoded = a[3] == 1;
            if (!decoded) ++refused;
            // Without an extension there is no header answer; the decoding limit bounds the
            // picture then. With one, a picture that decodes answers its header: a refused
            // header answer is a claim broken.
            boolean claimed = a[0] == 1 || !path(input).isEmpty();
            if (decoded && claimed && (a[0] != 1 || a[4] != a[1] || a[5] != a[2])) {
                problems.add(name + ": claimed " + a[1] + " x " + a[2] + " (valid " + a[0]
                        + "), decoded " + a[4] + " x " + a[5]);
            }
            if (decoded && (long) a[4] * a[5] > DECODING_LIMIT) {
                problems.add(name + ": decoded " + a[4] + " x " + a[5] + " beyond the limit");
            }
            if (ORDINARY.contains(name) && !decoded) problems.add(name + ": ordinary, refused");
        }
        assertEquals(List.of(), problems);
        assertTrue(refused > 20, "hostile pictures refused: " + refused);

        // After them all, an ordinary picture still decodes in this VM, on a thread of 1 MiB.
        Outcome after = decode(tests.resolve("fuzz/corpus/image_decode/png-32"));
        assertEquals(null, after.failure());
        assertEquals(1, after.answer()[3], "the ordinary picture decoded");
        assertTrue(after.answer()[4] > 0 && after.answer()[5] > 0);
    }
}
