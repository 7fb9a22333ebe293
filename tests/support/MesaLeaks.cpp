// Mesa's software rasterizer sometimes leaves a block of a drawable unfreed at
// exit, depending on the timing of its rasterizer threads (not seen with slow
// unwinding); nothing of ours is in the stack. Every test program that draws
// through a real context links this file; the leak checker of the sanitizer
// build reads the list of its own accord.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n";
}
