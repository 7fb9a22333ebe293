#pragma once

// Where images decode their pictures. FreeImage's readers and the libraries
// behind them break on crafted files in ways no check in front of them can
// answer (they crash, abort, take gigabytes or loop), so a picture is
// decoded in a decoder process of the library's own, `picdecoder`, shipped
// beside the library: the system holds it to an address-space limit and a
// system-call filter, the library kills it past a deadline, and a decoder
// that fails is a refused picture, never a failed application. Its pixels
// come back in shared memory.

#include <cstdint>
#include <string>

namespace imaging {

enum class PictureDecoding {
  // Every picture, its information and the thumbnails inside it decoded in
  // a decoder process (the default).
  decoderProcess,
  // In this process, as before: for tests and fuzz programs that decode
  // pictures they made, never for files from users.
  trustedInProcess,
};

// Process-wide.
PictureDecoding pictureDecoding();
void setPictureDecoding(PictureDecoding decoding);

// The decoder program's file name, found beside the library.
inline constexpr const char* kDecoderProgramName = "picdecoder";

struct DecoderSettings {
  // The decoder program; empty: the environment variable
  // VANDRILE_PICTURE_DECODER, else kDecoderProgramName in the library's
  // own folder.
  std::string program;
  // A decode's deadline: baseSeconds, plus a second for every
  // bytesPerSecond of the encoded file while its headers are checked and
  // of the picture claimed once they pass, never past capSeconds from the
  // request.
  double baseSeconds = 5;
  double bytesPerSecond = 16.0 * 1024 * 1024;
  double capSeconds = 120;
  // Decoders kept started between decodes.
  unsigned warmDecoders = 2;
  // Tests only: the decoder stalls, crashes, aborts or allocates without
  // end on a file that starts with a marker (PictureDecodingTest).
  bool testMarkers = false;
};

// Process-wide; a decoder started under other settings (or another
// decoding limit) is not used again.
DecoderSettings decoderSettings();
void setDecoderSettings(const DecoderSettings& settings);

}  // namespace imaging
