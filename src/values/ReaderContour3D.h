#pragma once

// Reads the tagged contour file into a contour stack. The file is text: a
// header line, then tag lines ("<depth>", "<contour>", ...) each followed by
// its block of numbers and words, read independently of line breaks. Lines
// hold at most 120 characters; the reader never takes in more than that of a
// line, and any file that breaks the format stops the read with an answer
// and a message that names the line.

#include <istream>
#include <string>

class ValueContour3D;

class ReaderContour3D {
 public:
  enum Answer : int {
    kRead = 0,            // read to the end of the file
    kUnknownTag = 1,      // a tag line whose tag is not known
    kMalformed = 2,       // a line too long, a number or count that does not
                          // parse, a block cut short by the end of the file
    kDuplicatePoint = 3,  // a contour point that coincides with one read before
    kCannotOpen = 4,      // the file could not be opened (readFile)
  };
  static constexpr int kMaxLine = 120;

  ReaderContour3D() = default;
  virtual ~ReaderContour3D() = default;
  ReaderContour3D(const ReaderContour3D&) = delete;
  ReaderContour3D& operator=(const ReaderContour3D&) = delete;

  // Sets the current depth, then reads.
  virtual int readAtDepth(std::istream& in, ValueContour3D& target, double depth);
  // Adds every contour of the file to target, at the current depth or the
  // depth of the last "<depth>" block; answers one of Answer. Contours added
  // before a failure stay in target.
  virtual int read(std::istream& in, ValueContour3D& target);

  // Why the last read stopped early; empty after a read to the end.
  const std::string& message() const { return message_; }

 private:
  double depth_ = 0.0;
  std::string message_;
};

// Opens the file at the UTF-8 path and reads it into target with a new reader;
// kCannotOpen when it cannot be opened. message, when given, receives the
// reader's message.
int readContourFile(const std::string& path, ValueContour3D& target,
                    std::string* message = nullptr);
