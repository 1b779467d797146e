// compose_frame: turns the two POV-Ray eye views of one step of the turn into one frame file.
//   compose_frame LEFT_EYE.ppm RIGHT_EYE.ppm RIGHT_EYE_FIRST LEFT_EYE_FIRST OUT.jpg
// RIGHT_EYE_FIRST and LEFT_EYE_FIRST are the view columns that land on frame columns 0 and 269.
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jfif_encoder.hpp"
#include "rgb_picture.hpp"
#include "stereo_frame.hpp"

namespace {

int ParseColumn(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("not a column number: " + std::string(text));
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: %s LEFT_EYE.ppm RIGHT_EYE.ppm RIGHT_EYE_FIRST LEFT_EYE_FIRST OUT.jpg\n",
                 argc > 0 ? argv[0] : "compose_frame");
    return 2;
  }
  try {
    namespace t = orvinade::tools;
    const t::RgbPicture left_eye = t::ReadPpmFile(argv[1]);
    const t::RgbPicture right_eye = t::ReadPpmFile(argv[2]);
    const t::EyeWindows windows{ParseColumn(argv[3]), ParseColumn(argv[4])};
    const std::vector<std::uint8_t> stream =
        t::EncodeJfif(t::ComposeStereoFrame(left_eye, right_eye, windows));
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()),
              static_cast<std::streamsize>(stream.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[5]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compose_frame: %s\n", e.what());
    return 1;
  }
  return 0;
}
