// Writes the Java method indices and command writers of the classes of one Java package from
// their dispatch tables: the bridge's test classes, the test picker and the library's scene
// classes. The build runs it before it compiles the Java classes (java/CMakeLists.txt).
//
//   write_dispatch_indices <Java package> <output .java file>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "PickerNatives.h"
#include "TestClasses.h"
#include "bridge/DispatchIndices.h"
#include "bridge/NativeRegistry.h"
#include "scenebind/SceneClasses.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_dispatch_indices <Java package> <output .java file>\n";
    return 2;
  }
  try {
    bridgetest::registerTestClasses();
    bridgetest::registerPicker();
    scenebind::registerNativeClasses();
    std::vector<INativeHeader*> headers = registeredHeaders();
    std::string text = javaDispatchIndices(argv[1], headers);
    std::filesystem::path output(argv[2]);
    std::filesystem::create_directories(output.parent_path());
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "write_dispatch_indices: cannot write " << output << "\n";
      return 1;
    }
  } catch (const std::exception& failure) {
    std::cerr << "write_dispatch_indices: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
