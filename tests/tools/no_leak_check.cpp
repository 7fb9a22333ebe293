// Linked into the test copies of dropwick in sanitizer builds. Those copies
// run with differing real and effective uids; such a process cannot read its
// own /proc/self/environ (so ASAN_OPTIONS does not reach it) nor trace its
// own threads, which the leak check needs. The shipped dropwick keeps the
// leak check in its own tests, run as root.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
