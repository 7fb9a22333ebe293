package quenvale.io.nativexfer.testclasses;

/**
 * The tests' picker of scene objects (its one static method, STATIC_PICK, is written by
 * DispatchIndices.PickerMethods.staticPick): the number of face hits of a ray, or of objects
 * reported without a test, then the first face hit point; -1 for a key of no pickable object.
 */
public abstract class Picker implements DispatchIndices.PickerMethods {
    private Picker() {}
}
