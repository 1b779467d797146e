// PPM (P6) reading for the eye views.
#include "rgb_picture.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace orvinade::tools {

// Widening each factor before multiplying keeps the product out of int arithmetic. Neither size
// may be negative, as the cast would turn it into a huge count.
RgbPicture::RgbPicture(int w, int h)
    : width(w),
      height(h),
      rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, std::uint8_t{0}) {}

namespace {

// A cursor over the bytes after the magic number. Call Number once per field in file order, then
// SampleStart, since each call continues where the last one stopped.
class HeaderReader {
 public:
  explicit HeaderReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The next decimal field, after white space and '#' comments.
  long Number(const char* what) {
    SkipSpaceAndComments();
    long value = 0;
    std::size_t digits = 0;
    while (pos_ < bytes_.size() && std::isdigit(bytes_[pos_]) != 0) {
      value = value * 10 + (bytes_[pos_] - '0');
      // Checking after every digit bounds the value at 1,000,000 before the next multiplication,
      // so a long run of digits can't overflow even a 32-bit long.
      if (value > 1'000'000) throw PpmError(std::string("PPM ") + what + " is too large");
      ++pos_;
      ++digits;
    }
    if (digits == 0) throw PpmError(std::string("PPM header lacks the ") + what);
    return value;
  }

  // Exactly one white-space byte separates maxval from the samples.
  std::size_t SampleStart() {
    if (pos_ >= bytes_.size() || std::isspace(bytes_[pos_]) == 0) {
      throw PpmError("PPM header does not end in white space");
    }
    // Skips one byte only, because a first sample of 10 or 32 would look like white space too.
    return pos_ + 1;
  }

  std::size_t pos_ = 0;

 private:
  void SkipSpaceAndComments() {
    // A comment is skipped up to its newline, which the next round takes as white space, so
    // comments and blanks may alternate freely.
    while (pos_ < bytes_.size()) {
      if (std::isspace(bytes_[pos_]) != 0) {
        ++pos_;
      } else if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::span<const std::uint8_t> bytes_;
};

}  // namespace

RgbPicture ParsePpm(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    throw PpmError("not a binary PPM (P6) file");
  }
  HeaderReader header(bytes.subspan(2));
  const long width = header.Number("width");
  const long height = header.Number("height");
  const long maxval = header.Number("maxval");
  if (width <= 0 || height <= 0) throw PpmError("PPM picture is empty");
  if (maxval != 255) throw PpmError("PPM maxval must be 255 (8-bit samples)");
  // SampleStart counts from after "P6", hence the 2. For "P6\n2 1\n255\n" it returns 9, and the
  // samples start at byte 11.
  const std::size_t start = 2 + header.SampleStart();
  RgbPicture picture(static_cast<int>(width), static_cast<int>(height));
  // Too few bytes is an error, while bytes beyond the last sample are ignored. The min keeps the
  // unsigned subtraction from wrapping.
  if (bytes.size() - std::min(bytes.size(), start) < picture.rgb.size()) {
    throw PpmError("PPM sample data is truncated");
  }
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), picture.rgb.size(),
              picture.rgb.begin());
  return picture;
}

RgbPicture ReadPpmFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PpmError("cannot open " + path.string());
  // The extra parentheses stop this line from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  try {
    return ParsePpm(bytes);
  } catch (const PpmError& e) {
    // Rethrows with the path in front, since ParsePpm sees only bytes and can't say which eye view
    // was at fault.
    throw PpmError(path.string() + ": " + e.what());
  }
}

}  // namespace orvinade::tools
