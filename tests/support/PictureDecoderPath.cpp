// Names the built picture decoder for the library linked into a test
// program, where the library's own folder is the program's
// (imaging/PictureDecoding.h). A test or a run that names another keeps it.

#include <cstdlib>

namespace {

const bool named = [] {
  return ::setenv("VANDRILE_PICTURE_DECODER", VANDRILE_PICTURE_DECODER_BUILT, 0) == 0;
}();

}  // namespace
