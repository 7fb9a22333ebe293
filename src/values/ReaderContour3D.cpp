#include "values/ReaderContour3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "values/ValueContour.h"

namespace {

bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters of the stream through a buffer, counting lines and the length of
// the current line. A line longer than the limit marks the scanner, which
// then gives no more characters, so no word or line it collects grows beyond
// the limit.
class Scanner {
 public:
  explicit Scanner(std::istream& in) : in_(in) {}

  int line() const { return line_; }
  bool tooLong() const { return tooLong_; }

  int peek() {
    if (tooLong_) return -1;
    if (at_ == size_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int get() {
    const int c = peek();
    if (c < 0) return c;
    ++at_;
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else if (c != '\r' && ++column_ > ReaderContour3D::kMaxLine) {
      tooLong_ = true;
    }
    return c;
  }
  // The rest of the current line, its end consumed; false at the end of the
  // data or when the line is too long.
  bool readLine(std::string& text) {
    text.clear();
    if (peek() < 0) return false;
    for (int c = get(); c >= 0 && c != '\n'; c = get()) {
      if (c != '\r') text.push_back(static_cast<char>(c));
    }
    return !tooLong_;
  }
  void skipSpace() {
    while (isSpace(peek())) get();
  }
  // The next white-space separated word; false when the data ends first.
  bool word(std::string& text) {
    text.clear();
    skipSpace();
    for (int c = peek(); c >= 0 && !isSpace(c); c = peek()) {
      text.push_back(static_cast<char>(c));
      get();
    }
    return !text.empty() && !tooLong_;
  }

 private:
  bool fill() {
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    size_ = static_cast<size_t>(in_.gcount());
    at_ = 0;
    return size_ > 0;
  }

  std::istream& in_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  size_t size_ = 0;
  size_t at_ = 0;
  int line_ = 1;
  int column_ = 0;
  bool tooLong_ = false;
};

// Thrown inside a read, turned into its answer at the end.
struct Stop {
  int answer;
  std::string message;
};

// The points read so far, found by coincidence: two points coincide when in
// each coordinate both are below 1e-6 in size, or they differ by less than
// 1e-6 of the larger size. Each coordinate falls into a bucket of its sign and
// its logarithm, 1e-4 wide, so coinciding coordinates lie in the same or in
// neighbouring buckets (rarely: only within 1.5e-6 of a bucket's edge is a
// neighbour looked at too); below 1e-6 all share one bucket.
class PointSet {
 public:
  // True when (x, y, z) coincides with a point added before; else adds it.
  bool addUnlessCoincident(double x, double y, double z) {
    int64_t kx[3], ky[3], kz[3];
    int ox = 0, oy = 0, oz = 0;
    const int nx = keys(x, kx, ox), ny = keys(y, ky, oy), nz = keys(z, kz, oz);
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < ny; ++j) {
        for (int k = 0; k < nz; ++k) {
          auto found = heads_.find(Key{kx[i], ky[j], kz[k]});
          if (found == heads_.end()) continue;
          for (uint32_t p = found->second; p != kEnd; p = next_[p]) {
            const double* q = &points_[3 * static_cast<size_t>(p)];
            if (coincide(x, q[0]) && coincide(y, q[1]) && coincide(z, q[2])) return true;
          }
        }
      }
    }
    const auto index = static_cast<uint32_t>(next_.size());
    auto [head, added] = heads_.try_emplace(Key{kx[ox], ky[oy], kz[oz]}, index);
    next_.push_back(added ? kEnd : head->second);
    head->second = index;
    points_.insert(points_.end(), {x, y, z});
    return false;
  }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<uint64_t>(k.y) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h ^= static_cast<uint64_t>(k.z) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      return static_cast<size_t>(h);
    }
  };

  static bool coincide(double a, double b) {
    const double size = std::max(std::fabs(a), std::fabs(b));
    return size < 1e-6 || std::fabs(a - b) < size * 1e-6;
  }
  // The bucket of a coordinate of this size and sign, its logarithm given
  // (ln 1e-6 is about -13.8, the largest double's logarithm about 709.8).
  static int64_t bucket(double size, double logSize, bool negative) {
    if (size < 1e-6) return 0;
    const auto b = static_cast<int64_t>((logSize + 14.0) / 1e-4) + 1;
    return negative ? -b : b;
  }
  // The buckets a coordinate coinciding with a can lie in (those of a made
  // 1.5e-6 of itself smaller and larger, and its own); at most three, its own
  // at index own.
  static int keys(double a, int64_t out[3], int& own) {
    const double size = std::fabs(a);
    const double logSize = size > 0 ? std::log(size) : 0.0;
    const bool negative = a < 0;
    const int64_t low = bucket(size * (1 - 1.5e-6), logSize - 1.5e-6, negative);
    const int64_t mid = bucket(size, logSize, negative);
    const int64_t high = bucket(size * (1 + 1.5e-6), logSize + 1.5e-6, negative);
    int n = 0;
    if (low != mid) out[n++] = low;
    own = n;
    out[n++] = mid;
    if (high != mid) out[n++] = high;
    return n;
  }

  std::vector<double> points_;
  std::vector<uint32_t> next_;
  std::unordered_map<Key, uint32_t, KeyHash> heads_;
};

class Read {
 public:
  Read(std::istream& in, ValueContour3D& target, double& depth)
      : scan_(in), target_(target), depth_(depth) {}

  void run() {
    std::string line;
    if (!scan_.readLine(line)) {
      checkLength();
      return;  // an empty file
    }
    while (scan_.readLine(line)) {
      const int tagLine = scan_.line() - 1;
      scan_.skipSpace();
      if (line.empty() || line[0] != '<') continue;
      const size_t end = line.find_first_of(" \t\v\f");
      const std::string_view tag = std::string_view(line).substr(0, end);
      if (tag == "<top") {
      } else if (tag == "<depth>") {
        depth_ = number("the depth");
      } else if (tag == "<contour>") {
        contour();
      } else if (tag == "<fault>") {
        pairs(count("the point count of a fault"), "a fault point");
      } else if (tag == "<surface") {
        const size_t name = end == std::string::npos ? end : line.find_first_not_of(" \t\v\f", end);
        if (name == std::string::npos)
          malformed("line " + std::to_string(tagLine) + ": \"<surface\" without its name");
        pairs(count("the point count of a surface"), "a surface point");
      } else if (tag == "<well>") {
        const int n = count("the point count of a well");
        std::string name;
        for (int i = 0; i < n; ++i) {
          if (!scan_.word(name)) endedEarly("the name of a well point");
          number("a well point");
          number("a well point");
        }
      } else {
        throw Stop{ReaderContour3D::kUnknownTag, "line " + std::to_string(tagLine) +
                                                     ": unknown tag \"" + std::string(tag) + "\""};
      }
      scan_.skipSpace();
    }
    checkLength();
  }

 private:
  void checkLength() {
    if (scan_.tooLong())
      malformed("line " + std::to_string(scan_.line()) + " is longer than " +
                std::to_string(ReaderContour3D::kMaxLine) + " characters");
  }
  [[noreturn]] void malformed(const std::string& message) {
    throw Stop{ReaderContour3D::kMalformed, message};
  }
  [[noreturn]] void endedEarly(const char* what) {
    checkLength();
    malformed("line " + std::to_string(scan_.line()) + ": the file ends before " + what);
  }

  // The next word as a finite number, in the C locale.
  double number(const char* what) {
    if (!scan_.word(word_)) endedEarly(what);
    const char* first = word_.data();
    const char* last = first + word_.size();
    if (first != last && *first == '+') ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
      malformed("line " + std::to_string(scan_.line()) + ": \"" + word_ + "\" is not a number (" +
                what + ")");
    return value;
  }
  int count(const char* what) {
    if (!scan_.word(word_)) endedEarly(what);
    int value = 0;
    const auto [end, error] = std::from_chars(word_.data(), word_.data() + word_.size(), value);
    if (error != std::errc() || end != word_.data() + word_.size() || value < 0)
      malformed("line " + std::to_string(scan_.line()) + ": \"" + word_ + "\" is not a count (" +
                what + ")");
    return value;
  }
  void pairs(int n, const char* what) {
    for (int i = 0; i < n; ++i) {
      number(what);
      number(what);
    }
  }
  void contour() {
    const double value = number("the value of a contour");
    const int n = count("the point count of a contour");
    std::vector<ContourPoint> points;
    for (int i = 0; i < n; ++i) {
      const double x = number("a contour point");
      const double y = number("a contour point");
      if (seen_.addUnlessCoincident(x, y, depth_))
        throw Stop{ReaderContour3D::kDuplicatePoint,
                   "line " + std::to_string(scan_.line()) + ": the point (" + word(x) + ", " +
                       word(y) + ") at depth " + word(depth_) + " was read before"};
      points.push_back({x, y, value});
    }
    if (!points.empty()) target_.addContour(depth_, points);
  }
  static std::string word(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
  }

  Scanner scan_;
  ValueContour3D& target_;
  double& depth_;
  PointSet seen_;
  std::string word_;
};

}  // namespace

int ReaderContour3D::readAtDepth(std::istream& in, ValueContour3D& target, double depth) {
  depth_ = depth;
  return read(in, target);
}

int ReaderContour3D::read(std::istream& in, ValueContour3D& target) {
  message_.clear();
  try {
    Read(in, target, depth_).run();
  } catch (Stop& stop) {
    message_ = std::move(stop.message);
    return stop.answer;
  }
  return kRead;
}

int readContourFile(const std::string& path, ValueContour3D& target, std::string* message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (message != nullptr) *message = "cannot open " + path;
    return ReaderContour3D::kCannotOpen;
  }
  ReaderContour3D reader;
  const int answer = reader.read(in, target);
  if (message != nullptr) *message = reader.message();
  return answer;
}
