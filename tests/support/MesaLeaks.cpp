// Memory that the drawing libraries keep to the end of the process, with
// nothing of ours in the stack: Mesa's software rasterizer sometimes leaves a
// block of a drawable unfreed at exit, depending on the timing of its
// rasterizer threads (not seen with slow unwinding), and fontconfig keeps a
// few hundred bytes of its set-up once a label has looked its font up. Every
// test program that draws through a real context links this file, so that it
// passes as one process as well as test by test; the leak checker of the
// sanitizer build reads the list of its own accord.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libfontconfig.so\n";
}
