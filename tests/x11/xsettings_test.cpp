// Net/DoubleClickTime from an XSETTINGS property, in both byte orders and among other settings.
#include "x11/xsettings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvinade::x11 {
namespace {

// Builds the bytes of an XSETTINGS property in either byte order. The adders return *this, so
// settings chain in the order they will appear, and bytes() is valid after any number of them.
class Settings {
 public:
  // Lays down the 12-byte header: byte-order mark with three padding bytes, serial at offset 4 and
  // count at offset 8.
  explicit Settings(bool msb_first) : msb_(msb_first) {
    bytes_ = {static_cast<std::uint8_t>(msb_first ? 1 : 0), 0, 0, 0};
    Card(7);  // serial
    Card(0);  // count, set by each setting
  }
  Settings& Int(const std::string& name, std::int32_t value) {
    Head(0, name);
    Card(static_cast<std::uint32_t>(value));
    return *this;
  }
  Settings& Text(const std::string& name, const std::string& value) {
    Head(1, name);
    Card(static_cast<std::uint32_t>(value.size()));
    Padded(value);
    return *this;
  }
  // Adds an eight-byte value, a different length from the other kinds, so the parser must skip it
  // by its type to reach what follows.
  Settings& Colour(const std::string& name) {
    Head(2, name);
    Card(0x11112222);
    Card(0x33334444);
    return *this;
  }
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  void Card(std::uint32_t v, std::size_t n = 4) {
    for (std::size_t i = 0; i < n; ++i) {
      // Card(7) gives 00 00 00 07 when msb_ is set and 07 00 00 00 otherwise; n = 2 writes a
      // 16-bit field.
      const std::size_t shift = msb_ ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  // Pads the whole buffer, not just the string. That is equivalent because every string starts at
  // a multiple of 4: the 13 bytes of "Net/ThemeName" get three zeros.
  void Padded(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // Starts a setting and rewrites the header's count in place at bytes 8 to 11, so the count is
  // right after each addition.
  void Head(std::uint8_t type, const std::string& name) {
    ++count_;
    std::vector<std::uint8_t> count;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t shift = msb_ ? 8 * (3 - i) : 8 * i;
      bytes_[8 + i] = static_cast<std::uint8_t>(count_ >> shift);
    }
    bytes_.push_back(type);
    bytes_.push_back(0);
    Card(static_cast<std::uint32_t>(name.size()), 2);
    Padded(name);
    Card(3);  // last change serial
  }

  bool msb_;
  std::uint32_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

TEST(XSettings, FindsTheDoubleClickTimeAmongTheOtherSettings) {
  for (const bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "MSB first" : "LSB first");
    EXPECT_EQ(ParseDoubleClickTime(Settings(msb)
                                       .Text("Net/ThemeName", "Adwaita")
                                       .Colour("Gtk/Color")
                                       .Int("Net/DoubleClickDistance", 5)
                                       .Int("Net/DoubleClickTime", 250)
                                       .Int("Xft/DPI", 98304)
                                       .bytes()),
              std::optional<std::uint32_t>(250));
    // The value's bytes 00 01 23 45 all differ, so reading them in the wrong order can't give the
    // expected number.
    EXPECT_EQ(ParseDoubleClickTime(Settings(msb).Int("Net/DoubleClickTime", 0x12345).bytes()),
              std::optional<std::uint32_t>(0x12345));
    // Absent, not an integer, or not positive: the viewer keeps its own default.
    EXPECT_EQ(ParseDoubleClickTime(Settings(msb).Int("Net/CursorBlinkTime", 1200).bytes()),
              std::nullopt);
    EXPECT_EQ(ParseDoubleClickTime(Settings(msb).Text("Net/DoubleClickTime", "250").bytes()),
              std::nullopt);
    // -5 is stored as 0xFFFFFFFB, which would pass as a huge time if it were read as unsigned.
    EXPECT_EQ(ParseDoubleClickTime(Settings(msb).Int("Net/DoubleClickTime", -5).bytes()),
              std::nullopt);
  }
}

TEST(XSettings, TruncatedOrMalformedPropertiesGiveNothing) {
  const auto whole =
      Settings(false).Text("Net/ThemeName", "Adwaita").Int("Net/DoubleClickTime", 250).bytes();
  ASSERT_EQ(ParseDoubleClickTime(whole), std::optional<std::uint32_t>(250));
  // The wanted setting comes last, so every proper prefix, from empty to one byte short, loses at
  // least part of it.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    EXPECT_EQ(ParseDoubleClickTime(part), std::nullopt);
  }
  auto unknown_type = Settings(false).Int("Net/DoubleClickTime", 250).bytes();
  // Offset 12 is the first byte after the header, the type of the only setting; 9 is none of the
  // types 0, 1 and 2 built above.
  unknown_type[12] = 9;
  EXPECT_EQ(ParseDoubleClickTime(unknown_type), std::nullopt);
}

}  // namespace
}  // namespace orvinade::x11
