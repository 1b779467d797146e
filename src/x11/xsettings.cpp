/*
 * Finds the double-click time among the settings a desktop's XSETTINGS manager publishes. The
 * reading half asks the server for the manager's window and its property, then hands the raw bytes
 * to the parser, which walks the settings one after another through a bounds-checked cursor.
 * Anything absent, cut short or malformed before the setting is found gives nothing, leaving the
 * default to the caller.
 */
#include "x11/xsettings.hpp"
#include "x11/xcb_owned.hpp"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace orvinade::x11 {
namespace {

// Reads the settings' fields in the byte order the property declares.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool msb_first)
      : bytes_(bytes), msb_first_(msb_first) {}
  bool Has(std::size_t n) const { return at_ + n <= bytes_.size(); }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    at_ += n;
    return true;
  }
  // For the bytes 01 02 this gives 258 with the most significant byte first and 513 otherwise. The
  // result holds four bytes, so n must not exceed 4.
  std::optional<std::uint32_t> Read(std::size_t n) {
    if (!Has(n)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t byte = bytes_[at_ + i];
      value |= msb_first_ ? byte << (8 * (n - 1 - i)) : byte << (8 * i);
    }
    at_ += n;
    return value;
  }
  // Makes no bounds check, so the caller must have asked Has first. The view points into the
  // settings' bytes and is valid only as long as they are.
  std::string_view Text(std::size_t n) {
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool msb_first_;
  std::size_t at_ = 0;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
constexpr std::size_t Padded(std::size_t n) {
  return (n + 3) / 4 * 4;
}

}  // namespace

std::optional<std::uint32_t> ParseDoubleClickTime(std::span<const std::uint8_t> settings) {
  // Twelve bytes are the fixed header, so the two skips and the count below cannot run out.
  if (settings.size() < 12) return std::nullopt;
  Reader reader(settings, settings[0] == 1);
  reader.Skip(4);  // byte order and padding
  reader.Skip(4);  // serial
  const auto count = reader.Read(4);
  if (!count) return std::nullopt;
  // The count is only a claim by the property; one that is too large ends at the first read past
  // the bytes.
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = reader.Read(1);
    if (!type || !reader.Skip(1)) return std::nullopt;
    const auto name_length = reader.Read(2);
    // Checks name and padding together, so Text and the skip after it stay in bounds. The 19
    // characters of Net/DoubleClickTime take 20 bytes.
    if (!name_length || !reader.Has(Padded(*name_length))) return std::nullopt;
    const std::string_view name = reader.Text(*name_length);
    reader.Skip(Padded(*name_length) - *name_length);
    if (!reader.Skip(4)) return std::nullopt;  // last change serial
    switch (*type) {
      case 0: {  // integer
        const auto value = reader.Read(4);
        if (!value) return std::nullopt;
        if (name == "Net/DoubleClickTime") {
          const auto signed_value = static_cast<std::int32_t>(*value);
          if (signed_value <= 0) return std::nullopt;
          return static_cast<std::uint32_t>(signed_value);
        }
        break;
      }
      case 1: {  // string
        const auto length = reader.Read(4);
        if (!length || !reader.Skip(Padded(*length))) return std::nullopt;
        break;
      }
      case 2:  // colour: four 16-bit channels
        if (!reader.Skip(8)) return std::nullopt;
        break;
      // The length of an unknown type cannot be told, so the next setting cannot be found either.
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadDoubleClickTime(xcb_connection_t* connection, xcb_atom_t selection,
                                                 xcb_atom_t property) {
  const XcbOwned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr));
  if (!owner || owner->owner == XCB_NONE) return std::nullopt;
  // The manager may vanish in between; then the request fails and the default stands.
  const XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, owner->owner, property, property, 0, 1 << 16),
      nullptr));
  if (!reply || reply->format != 8) return std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
  return ParseDoubleClickTime({data, length});
}

}  // namespace orvinade::x11
