// The leaks this program leaves to others' libraries: Mesa's software
// rasterizer sometimes keeps a block of a drawable at exit (as for every
// program that draws, tests/support/MesaLeaks.cpp), and fontconfig keeps
// memory from its initialisation until the process ends. The leak checker
// of the sanitizer build reads the list of its own accord.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libfontconfig.so\n";
}
