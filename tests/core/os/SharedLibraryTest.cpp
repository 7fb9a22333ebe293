#include "core/os/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

TEST(SharedLibrary, LoadsAndFindsSymbols) {
  std::string error;
  SharedLibrary library = SharedLibrary::load("libm.so.6", error);
  ASSERT_TRUE(library.isLoaded()) << error;
  auto* cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos", error));
  ASSERT_NE(cosine, nullptr) << error;
  EXPECT_EQ(cosine(0.0), 1.0);

  EXPECT_EQ(library.symbol("vandrile_no_such_symbol", error), nullptr);
  EXPECT_NE(error.find("undefined symbol: vandrile_no_such_symbol"), std::string::npos) << error;

  SharedLibrary moved(std::move(library));
  EXPECT_FALSE(library.isLoaded());
  EXPECT_TRUE(moved.isLoaded());
  moved.keepLoaded();
  EXPECT_FALSE(moved.isLoaded());
}

TEST(SharedLibrary, FailureGivesTheLoadersText) {
  std::string error;
  SharedLibrary library = SharedLibrary::load("libvandrile-nowhere.so", error);
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(error,
            "libvandrile-nowhere.so: cannot open shared object file: No such file or directory");
  EXPECT_EQ(library.symbol("cos", error), nullptr);
}

TEST(SharedLibrary, ProcessSymbolsComeFromTheProgramsLinkedLibraries) {
  EXPECT_EQ(SharedLibrary::processSymbol("malloc"), reinterpret_cast<void*>(&::malloc));
  EXPECT_EQ(SharedLibrary::processSymbol("vandrile_no_such_symbol"), nullptr);
}

// Whether a library is in the process already, by its name, without loading
// it.
TEST(SharedLibrary, IsInProcessTellsLoadedLibrariesWithoutLoading) {
  EXPECT_TRUE(SharedLibrary::isInProcess("libc.so.6"));
  EXPECT_FALSE(SharedLibrary::isInProcess("libvandrile-nowhere.so"));
  const char* unused = "libutil.so.1";
  if (SharedLibrary::isInProcess(unused)) GTEST_SKIP() << unused << " is in the process";
  std::string error;
  SharedLibrary library = SharedLibrary::load(unused, error);
  ASSERT_TRUE(library.isLoaded()) << error;
  EXPECT_TRUE(SharedLibrary::isInProcess(unused));
  library = SharedLibrary();
  EXPECT_FALSE(SharedLibrary::isInProcess(unused)) << "the query keeps nothing loaded";
}

// A module's entry point: found in a library that has it, else an error naming the failed step.
TEST(SharedLibrary, ModuleEntryFromALibraryAndItsEntryPoint) {
  struct Case {
    const char* path;
    const char* entryPoint;
    bool found;
    const char* errorPart;
  };
  const Case cases[] = {
      {"libm.so.6", "cos", true, ""},
      {"libm.so.6", "vandrile_no_such_entry", false, "undefined symbol: vandrile_no_such_entry"},
      {"libvandrile-nowhere.so", "cos", false, "cannot open shared object file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.entryPoint);
    std::string error;
    ModuleEntry module = loadModuleEntry(c.path, c.entryPoint, error);
    EXPECT_EQ(module.entry != nullptr, c.found);
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    if (c.found) {
      EXPECT_TRUE(module.library.isLoaded());
      EXPECT_EQ(reinterpret_cast<double (*)(double)>(module.entry)(0.0), 1.0);
    }
  }
}

TEST(SharedLibrary, ModulePathOfAnAddress) {
  static int inThisProgram = 0;
  std::string program = modulePathOf(&inThisProgram);
  EXPECT_NE(program.find("test_core_os"), std::string::npos) << program;
  std::string error;
  SharedLibrary library = SharedLibrary::load("libm.so.6", error);
  EXPECT_NE(modulePathOf(library.symbol("cos", error)).find("libm.so.6"), std::string::npos);
  EXPECT_EQ(modulePathOf(nullptr), "");
}

}  // namespace
