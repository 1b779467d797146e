// The marker layout that every frame stream must have, built from the Annex K tables, and a
// reader that splits a JPEG stream into its marker segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvinade::test {

struct Segment {
  std::uint8_t marker = 0;            // the byte after 0xFF
  std::vector<std::uint8_t> payload;  // the bytes after the length field; empty for SOI
};

struct StreamLayout {
  std::vector<Segment> header;                // SOI up to and including the first SOS
  std::vector<std::uint8_t> markers_in_scan;  // markers inside the entropy-coded data (RSTn...)
  bool ends_with_eoi = false;                 // the scan is closed by EOI, the last two bytes
};

// Throws std::runtime_error when the stream does not have marker structure at all.
StreamLayout ReadLayout(std::span<const std::uint8_t> stream);

struct ExpectedSegment {
  std::string name;
  std::uint8_t marker = 0;
  std::vector<std::uint8_t> payload;
};

// SOI, APP0 (JFIF 1.01, 96 x 96 dpi, no thumbnail), DQT luminance, DQT chrominance, SOF0
// (512 x 384, components 1/2/3 sampled 2x2/1x1/1x1), the four DHT tables and the one SOS.
std::vector<ExpectedSegment> ExpectedFrameHeader();

// Positions 0..63 of the zigzag scan order mapped to natural (row-major) indices.
std::vector<int> ZigzagToNatural();

// Succeeds when the stream has exactly the expected header, one scan without any marker inside
// it, and EOI as its last two bytes; otherwise says what differs.
testing::AssertionResult FollowsFrameLayout(std::span<const std::uint8_t> stream);

}  // namespace orvinade::test
