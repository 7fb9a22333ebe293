#pragma once

// The Java tests' way to pick a scene object: the Java classes of the scene
// have no pick of their own (the renderers pick), so the test picker, Java
// class quenvale.io.nativexfer.testclasses.Picker, offers one static method
// through the bridge:
//
//   static 0 pick(K object, I mode, [3F origin, [3F direction, F length) -> I[3F
//
// It picks the Object3D of the key with a ray (mode 0) or without a test
// (mode 2) and replies the number of face hits (mode 0) or of objects
// reported (mode 2), then the first face hit point ((0, 0, 0) for none); -1
// when the key names no pickable object.

namespace bridgetest {

// Builds and registers the picker's descriptor; later calls do nothing.
void registerPicker();

}  // namespace bridgetest
