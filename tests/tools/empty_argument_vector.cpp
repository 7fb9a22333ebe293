// Preloaded into dropwick by the tools tests: empties the argument vector
// before main runs, as a start with an empty vector leaves it on kernels that
// keep one (newer Linux kernels put an empty name into it instead).
extern "C" {

__attribute__((constructor)) static void emptyArgumentVector(int argc, char** argv, char**) {
  if (argc >= 1 && argv != nullptr) argv[0] = nullptr;
}
}
