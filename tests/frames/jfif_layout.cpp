// Marker-level reading of JPEG streams and the expected layout of a frame stream.
#include "jfif_layout.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "annex_k_tables.hpp"

namespace orvinade::test {
namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp0 = 0xE0, kDqt = 0xDB,
                       kSof0 = 0xC0, kDht = 0xC4;

// Two hex digits after the prefix, so 0xD8 prints as "0xD8"; with the terminating NUL that takes 5
// of the 8 bytes.
std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Markers that carry no length field: 0x01, the restart markers 0xD0 to 0xD7, SOI and EOI.
// ReadLayout must know them, or it would take the next marker's bytes for a length.
bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= kEoi);
}

// The table is stored row by row but a DQT segment lists it in zigzag order, hence the walk
// through ZigzagToNatural. Each entry is halved with halves rounded up: 16 gives 8, 11 gives 6.
std::vector<std::uint8_t> QuantisationPayload(int table_id, const std::array<int, 64>& natural) {
  std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(table_id)};  // 8-bit entries
  for (int natural_index : ZigzagToNatural()) {
    const int v = natural[static_cast<std::size_t>(natural_index)];
    payload.push_back(static_cast<std::uint8_t>((v + 1) / 2));
  }
  return payload;
}

// The first byte holds the class (0 for DC, 1 for AC) in its high four bits and the table id in
// the low four, so AC table 1 starts with 0x11. The counts must precede the symbols, since they
// tell a decoder how many symbols follow.
std::vector<std::uint8_t> HuffmanPayload(int table_class, int table_id,
                                         const annex_k::HuffmanTable& table) {
  std::vector<std::uint8_t> payload;
  payload.reserve(1 + table.counts.size() + table.symbols.size());
  payload.push_back(static_cast<std::uint8_t>(table_class << 4 | table_id));
  payload.insert(payload.end(), table.counts.begin(), table.counts.end());
  payload.insert(payload.end(), table.symbols.begin(), table.symbols.end());
  return payload;
}

}  // namespace

// Row plus column equals sum on each anti-diagonal, and low and high bound the row so that both
// stay within 0..7. Sum 1 gives rows 0, 1 and so indices 1, 8; sum 2 gives rows 2, 1, 0 and so 16,
// 9, 2.
std::vector<int> ZigzagToNatural() {
  std::vector<int> order;
  for (int sum = 0; sum <= 14; ++sum) {
    const int low = std::max(0, sum - 7), high = std::min(sum, 7);
    // Even anti-diagonals run up and to the right, odd ones down and to the left.
    for (int step = 0; step <= high - low; ++step) {
      const int row = sum % 2 == 0 ? high - step : low + step;
      order.push_back(row * 8 + (sum - row));
    }
  }
  return order;
}

// Works in two phases: marker segments up to the first SOS, then a byte search through the scan.
// Broken structure throws only in the first phase; a scan that breaks off is reported through
// ends_with_eoi staying false.
StreamLayout ReadLayout(std::span<const std::uint8_t> stream) {
  StreamLayout layout;
  std::size_t pos = 0;
  // pos never passes the end of the stream, so the subtraction cannot wrap around. Keep a call to
  // this before each read that moves forward in the header.
  auto need = [&](std::size_t count) {
    if (stream.size() - pos < count) throw std::runtime_error("stream ends inside a segment");
  };
  need(2);
  if (stream[0] != 0xFF || stream[1] != kSoi) throw std::runtime_error("no SOI at the start");
  layout.header.push_back({kSoi, {}});
  pos = 2;
  while (true) {
    need(2);
    if (stream[pos] != 0xFF) throw std::runtime_error("bytes between marker segments");
    while (pos + 1 < stream.size() && stream[pos + 1] == 0xFF) ++pos;  // fill bytes
    // Skipping fill bytes can leave pos on the very last byte, so the marker byte needs its own
    // check.
    need(2);
    const std::uint8_t marker = stream[pos + 1];
    pos += 2;
    if (IsStandalone(marker)) {
      // A stray restart marker or second SOI is kept as an empty segment, so that the comparison
      // with the expected header notices it.
      layout.header.push_back({marker, {}});
      if (marker == kEoi) {
        layout.ends_with_eoi = pos == stream.size();
        return layout;  // a stream without any scan
      }
      continue;
    }
    need(2);
    // The length is big-endian and counts its own two bytes: 00 04 means two payload bytes. A
    // value below 2 would put the payload's end before its start.
    const std::size_t length = static_cast<std::size_t>(stream[pos]) << 8 | stream[pos + 1];
    if (length < 2) throw std::runtime_error("segment length below 2");
    need(length);
    layout.header.push_back(
        {marker,
         std::vector<std::uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                   stream.begin() + static_cast<std::ptrdiff_t>(pos + length))});
    pos += length;
    if (marker == kSos) break;
  }
  // Entropy-coded data: 0xFF is followed by a stuffed 0x00 unless a marker starts there.
  for (; pos + 1 < stream.size(); ++pos) {
    if (stream[pos] != 0xFF) continue;
    const std::uint8_t next = stream[pos + 1];
    // A second 0xFF may itself begin a marker, so the search moves on by one byte only and looks
    // at it again.
    if (next == 0x00 || next == 0xFF) continue;
    if (next == kEoi) {
      layout.ends_with_eoi = pos + 2 == stream.size();
      return layout;
    }
    layout.markers_in_scan.push_back(next);
    if (next < 0xD0 || next > 0xD7) return layout;  // a further segment: not one single scan
  }
  // The data ran out before any EOI, so ends_with_eoi is still false.
  return layout;
}

// The order counts, because FollowsFrameLayout compares segment by segment at the same index.
std::vector<ExpectedSegment> ExpectedFrameHeader() {
  using annex_k::kChrominanceAc, annex_k::kChrominanceDc, annex_k::kLuminanceAc,
      annex_k::kLuminanceDc;
  return {
      {"SOI", kSoi, {}},
      // "JFIF\0", version 1.01, density unit 1 (dots per inch), 96 x 96, no thumbnail.
      {"APP0 JFIF", kApp0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 96, 0, 96, 0, 0}},
      {"DQT 0 luminance", kDqt, QuantisationPayload(0, annex_k::kLuminanceQuantisation)},
      {"DQT 1 chrominance", kDqt, QuantisationPayload(1, annex_k::kChrominanceQuantisation)},
      // 8-bit, 384 rows, 512 columns, 3 components: Y 2x2 table 0, Cb and Cr 1x1 table 1.
      {"SOF0", kSof0, {8, 0x01, 0x80, 0x02, 0x00, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}},
      {"DHT DC 0", kDht, HuffmanPayload(0, 0, kLuminanceDc)},
      {"DHT AC 0", kDht, HuffmanPayload(1, 0, kLuminanceAc)},
      {"DHT DC 1", kDht, HuffmanPayload(0, 1, kChrominanceDc)},
      {"DHT AC 1", kDht, HuffmanPayload(1, 1, kChrominanceAc)},
      // All three components interleaved, DC/AC tables 0/0, 1/1, 1/1; spectral 0..63, no
      // successive approximation.
      {"SOS", kSos, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}},
  };
}

// Reports the first difference found: structure, then header, then scan, then ending. A ReadLayout
// exception becomes an ordinary assertion failure carrying its message.
testing::AssertionResult FollowsFrameLayout(std::span<const std::uint8_t> stream) {
  StreamLayout layout;
  try {
    layout = ReadLayout(stream);
  } catch (const std::exception& e) {
    return testing::AssertionFailure() << e.what();
  }
  const std::vector<ExpectedSegment> expected = ExpectedFrameHeader();
  // Running to the longer of the two lengths means each index must be checked against both vectors
  // before use.
  for (std::size_t i = 0; i < std::max(expected.size(), layout.header.size()); ++i) {
    if (i >= layout.header.size()) {
      return testing::AssertionFailure() << "missing " << expected[i].name;
    }
    const Segment& got = layout.header[i];
    if (i >= expected.size()) {
      return testing::AssertionFailure() << "extra segment " << Hex(got.marker) << " after SOS";
    }
    if (got.marker != expected[i].marker) {
      return testing::AssertionFailure() << "segment " << i << " is marker " << Hex(got.marker)
                                         << " where " << expected[i].name << " belongs";
    }
    if (got.payload != expected[i].payload) {
      // The search stops at the end of the shorter payload. If 13 bytes agree and a 14th is
      // absent, the reported position is 13.
      const auto diff = std::mismatch(got.payload.begin(), got.payload.end(),
                                      expected[i].payload.begin(), expected[i].payload.end());
      return testing::AssertionFailure()
             << expected[i].name << " differs at payload byte "
             << (diff.first - got.payload.begin()) << " (" << got.payload.size() << " bytes, "
             << expected[i].payload.size() << " expected)";
    }
  }
  if (!layout.markers_in_scan.empty()) {
    return testing::AssertionFailure()
           << "marker " << Hex(layout.markers_in_scan.front()) << " inside the scan";
  }
  if (!layout.ends_with_eoi) return testing::AssertionFailure() << "EOI is not the last marker";
  return testing::AssertionSuccess();
}

}  // namespace orvinade::test
