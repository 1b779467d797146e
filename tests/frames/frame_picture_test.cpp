// Tests of what the 24 committed frames show: black around the model and in the middle strip,
// a level crossed stereo pair, the landmarks of the turn and a smooth, closed turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame_files.hpp"

namespace orvinade::test {
namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr int kLeftHalfEnd = 250;     // columns 0..249: the right eye's view
constexpr int kRightHalfBegin = 269;  // columns 269..511: the left eye's view

int MaxChannel(const RgbImage& f, int x, int y) {
  const std::uint8_t* p = f.At(x, y);
  return std::max({p[0], p[1], p[2]});
}

int Chroma(const RgbImage& f, int x, int y) {
  const std::uint8_t* p = f.At(x, y);
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

// Offset of pixel (x, y) in a plane `width` pixels wide.
std::size_t Index(int x, int y, int width = kWidth) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

std::vector<int> Luma(const RgbImage& f) {
  std::vector<int> luma(static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = f.At(x, y);
      luma[Index(x, y)] = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
    }
  }
  return luma;
}

int At(const std::vector<int>& plane, int x, int y) {
  return plane[Index(x, y)];
}

// ---------------------------------------------------------------------------------------------
// Black background and strip.

// JPEG ringing stays inside the 16 x 16 blocks next to an edge; beyond that, black decodes to
// exactly black.
constexpr int kRingingReach = 16;
constexpr int kDrawnLevel = 16;  // a channel at least this bright belongs to the model

class FrameBlackTest : public testing::TestWithParam<int> {};

TEST_P(FrameBlackTest, EverythingAwayFromTheModelIsExactlyBlack) {
  const RgbImage& f = DecodedFrame(GetParam());
  ASSERT_EQ(f.width, kWidth);
  ASSERT_EQ(f.height, kHeight);
  // Summed-area table of the drawn pixels, to ask "anything drawn nearby?" in constant time.
  std::vector<int> drawn(static_cast<std::size_t>((kWidth + 1) * (kHeight + 1)), 0);
  auto sum = [&](int x, int y) -> int& { return drawn[Index(x, y, kWidth + 1)]; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      sum(x + 1, y + 1) =
          (MaxChannel(f, x, y) >= kDrawnLevel ? 1 : 0) + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int x0 = std::max(0, x - kRingingReach), x1 = std::min(kWidth, x + kRingingReach + 1);
      const int y0 = std::max(0, y - kRingingReach), y1 = std::min(kHeight, y + kRingingReach + 1);
      const int nearby = sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0);
      if (nearby == 0) {
        ASSERT_EQ(MaxChannel(f, x, y), 0) << "pixel (" << x << ", " << y << ") is not black";
      }
    }
  }
  // A background lifted everywhere would count as "drawn" above; the corners show it.
  for (int y : {0, 1, kHeight - 2, kHeight - 1}) {
    for (int x : {0, 1, kWidth - 2, kWidth - 1}) {
      EXPECT_EQ(MaxChannel(f, x, y), 0) << "corner pixel (" << x << ", " << y << ")";
    }
  }
}

TEST_P(FrameBlackTest, StripBetweenTheViewsHoldsAtMostFaintRinging) {
  const RgbImage& f = DecodedFrame(GetParam());
  int brightest = 0;
  long total = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = kLeftHalfEnd; x < kRightHalfBegin; ++x) {
      brightest = std::max(brightest, MaxChannel(f, x, y));
      total += MaxChannel(f, x, y);
    }
  }
  // Any part of the model drawn into the strip would be far brighter than ringing.
  EXPECT_LE(brightest, 24);
  EXPECT_LE(static_cast<double>(total) / (kHeight * (kRightHalfBegin - kLeftHalfEnd)), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBlackTest, testing::Range(0, kFrameCount), FrameCaseName);

// ---------------------------------------------------------------------------------------------
// Stereo pair.

// Correlation of the left half with the right half moved `shift` columns left and `dy` rows.
double Correlation(const std::vector<int>& luma, int shift, int dy) {
  const int x_begin = std::max(0, kRightHalfBegin - shift);
  const int x_end = std::min(kLeftHalfEnd, kWidth - shift);
  const int y_begin = std::max(0, -dy), y_end = std::min(kHeight, kHeight - dy);
  double n = 0, sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
  for (int y = y_begin; y < y_end; ++y) {
    for (int x = x_begin; x < x_end; ++x) {
      const double a = At(luma, x, y), b = At(luma, x + shift, y + dy);
      n += 1;
      sa += a;
      sb += b;
      sab += a * b;
      saa += a * a;
      sbb += b * b;
    }
  }
  const double var = (n * saa - sa * sa) * (n * sbb - sb * sb);
  return var > 0 ? (n * sab - sa * sb) / std::sqrt(var) : 0;
}

constexpr int kSearchFirst = 190;  // shifts searched: well beyond 230..270 on both sides
constexpr int kSearchLast = 320;

struct Shift {
  int shift = 0;
  int dy = 0;
  double score = -2;
};

Shift BestGlobalShift(const std::vector<int>& luma) {
  Shift best;
  for (int s = kSearchFirst; s <= kSearchLast; ++s) {
    const double score = Correlation(luma, s, 0);
    if (score > best.score) best = {s, 0, score};
  }
  // Then let a vertical offset compete, around the best horizontal shift.
  const int s0 = best.shift;
  for (int dy = -4; dy <= 4; ++dy) {
    for (int s = s0 - 4; s <= s0 + 4; ++s) {
      const double score = Correlation(luma, s, dy);
      if (score > best.score) best = {s, dy, score};
    }
  }
  return best;
}

// A region of the left half and the column shift that finds it in the right half.
struct RegionMatch {
  int x0 = 0, y0 = 0;
  int separation = 0;
  double coloured = 0;  // share of the region's lit pixels that are strongly coloured
  double grey = 0;      // share that is nearly neutral grey
};

// Regions are wide: a shaft, a journal or a push rod alone would match several shifts.
constexpr int kRegionWidth = 96;
constexpr int kRegionHeight = 32;

// Matches every region with enough of the model in it, over the search range; a match counts
// only when its error is at most two thirds of that of any shift more than four columns away.
std::vector<RegionMatch> MatchRegions(const RgbImage& f) {
  const std::vector<int> luma = Luma(f);
  std::vector<RegionMatch> matches;
  // Regions whose search range covers 225..275 completely.
  for (int y0 = 0; y0 + kRegionHeight <= kHeight; y0 += kRegionHeight / 2) {
    for (int x0 = kRightHalfBegin - 225; x0 + kRegionWidth + 275 <= kWidth; x0 += 24) {
      int lit = 0, coloured = 0, grey = 0;
      for (int y = y0; y < y0 + kRegionHeight; ++y) {
        for (int x = x0; x < x0 + kRegionWidth; ++x) {
          if (MaxChannel(f, x, y) < 40) continue;
          ++lit;
          if (Chroma(f, x, y) >= 48) ++coloured;
          if (Chroma(f, x, y) <= 24) ++grey;
        }
      }
      if (lit < kRegionWidth * kRegionHeight / 3) continue;
      const int s_first = std::max(kSearchFirst, kRightHalfBegin - x0);
      const int s_last = std::min(kSearchLast, kWidth - kRegionWidth - x0);
      std::vector<long> sad;
      for (int s = s_first; s <= s_last; ++s) {
        long total = 0;
        for (int y = y0; y < y0 + kRegionHeight; ++y) {
          for (int x = x0; x < x0 + kRegionWidth; ++x) {
            total += std::abs(At(luma, x, y) - At(luma, x + s, y));
          }
        }
        sad.push_back(total);
      }
      const int best = static_cast<int>(std::min_element(sad.begin(), sad.end()) - sad.begin());
      long rival = -1;
      for (int i = 0; i < static_cast<int>(sad.size()); ++i) {
        if (std::abs(i - best) > 4 && (rival < 0 || sad[static_cast<std::size_t>(i)] < rival)) {
          rival = sad[static_cast<std::size_t>(i)];
        }
      }
      if (2 * rival < 3 * sad[static_cast<std::size_t>(best)]) continue;
      matches.push_back({x0, y0, s_first + best, static_cast<double>(coloured) / lit,
                         static_cast<double>(grey) / lit});
    }
  }
  return matches;
}

class FrameStereoTest : public testing::TestWithParam<int> {};

TEST_P(FrameStereoTest, HalvesMatchLevelAt230To270ColumnsApart) {
  const Shift best = BestGlobalShift(Luma(DecodedFrame(GetParam())));
  EXPECT_GE(best.score, 0.7) << "the halves do not show the same model";
  EXPECT_GE(best.shift, 230);
  EXPECT_LE(best.shift, 270);
  EXPECT_EQ(best.dy, 0) << "the views are not level";
}

TEST_P(FrameStereoTest, EveryPartOfTheModelLies230To270ColumnsApart) {
  const std::vector<RegionMatch> regions = MatchRegions(DecodedFrame(GetParam()));
  ASSERT_GE(regions.size(), 8u) << "too few regions with a clear match";
  for (const RegionMatch& r : regions) {
    EXPECT_GE(r.separation, 230) << "region at (" << r.x0 << ", " << r.y0 << ")";
    EXPECT_LE(r.separation, 270) << "region at (" << r.x0 << ", " << r.y0 << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameStereoTest, testing::Range(0, kFrameCount), FrameCaseName);

// ---------------------------------------------------------------------------------------------
// Landmarks of the turn. The valves and levers are strongly coloured (blue-green, copper,
// brass); the cam bodies and push rods are grey.

double MeanSeparation(const std::vector<RegionMatch>& regions, bool coloured) {
  double total = 0;
  int count = 0;
  for (const RegionMatch& r : regions) {
    if ((coloured ? r.coloured : r.grey) < 0.6) continue;
    total += r.separation;
    ++count;
  }
  return count > 0 ? total / count : std::nan("");
}

// Crossed pair: nearer parts lie further apart. In frame 2 the heads point away and the cam
// bodies are nearest; in frame 14 the heads point toward the viewer.
TEST(FrameLandmarksTest, CamBodiesNearestInFrame2AndValveHeadsNearestInFrame14) {
  const std::vector<RegionMatch> frame2 = MatchRegions(DecodedFrame(2));
  const std::vector<RegionMatch> frame14 = MatchRegions(DecodedFrame(14));
  const double grey2 = MeanSeparation(frame2, false), coloured2 = MeanSeparation(frame2, true);
  const double grey14 = MeanSeparation(frame14, false), coloured14 = MeanSeparation(frame14, true);
  ASSERT_FALSE(std::isnan(grey2) || std::isnan(coloured2) || std::isnan(grey14) ||
               std::isnan(coloured14))
      << "a frame lacks matched grey or coloured parts";
  EXPECT_GT(grey2, coloured2 + 3) << "frame 2: grey " << grey2 << ", coloured " << coloured2;
  EXPECT_GT(coloured14, grey14 + 3) << "frame 14: grey " << grey14 << ", coloured " << coloured14;
}

// Mean row of the coloured (valve and lever) and of the grey (cam and rod) pixels.
struct Rows {
  double coloured = 0, grey = 0;
};

Rows MeanRows(const RgbImage& f) {
  double coloured = 0, grey = 0, nc = 0, ng = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (MaxChannel(f, x, y) < 40) continue;
      if (Chroma(f, x, y) >= 48) {
        coloured += y;
        ++nc;
      } else if (Chroma(f, x, y) <= 24) {
        grey += y;
        ++ng;
      }
    }
  }
  return {coloured / std::max(nc, 1.0), grey / std::max(ng, 1.0)};
}

TEST(FrameLandmarksTest, ValveHeadsAtTheTopInFrame8AndAtTheBottomInFrame20) {
  const Rows frame8 = MeanRows(DecodedFrame(8));
  const Rows frame20 = MeanRows(DecodedFrame(20));
  EXPECT_LT(frame8.coloured + 40, frame8.grey)
      << "frame 8: coloured row " << frame8.coloured << ", grey row " << frame8.grey;
  EXPECT_GT(frame20.coloured, frame20.grey + 40)
      << "frame 20: coloured row " << frame20.coloured << ", grey row " << frame20.grey;
}

// ---------------------------------------------------------------------------------------------
// The turn: equal small steps all the way round, 23 leading on to 0.

// Where each kind of part is: blue-green valves, warm copper and brass, grey cams and rods, as
// three coverage maps, blurred wider than one step moves the outer parts (about 40 pixels).
// Unblurred, a thin stem one step on no longer overlaps itself, and the difference between
// any two frames is then about the same whatever their distance in the turn.
constexpr int kBlurRadius = 16;

// Mean over a (2r + 1)-pixel window along rows, then along columns, with running sums; the
// window is cut at the picture's edges.
void BoxBlur(std::vector<double>& plane) {
  auto blur_line = [](double* line, int length, std::size_t stride) {
    std::vector<double> prefix(static_cast<std::size_t>(length) + 1, 0.0);
    for (int i = 0; i < length; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      prefix[k + 1] = prefix[k] + line[k * stride];
    }
    for (int i = 0; i < length; ++i) {
      const int lo = std::max(0, i - kBlurRadius), hi = std::min(length, i + kBlurRadius + 1);
      line[static_cast<std::size_t>(i) * stride] =
          (prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)]) /
          (2 * kBlurRadius + 1);
    }
  };
  for (int y = 0; y < kHeight; ++y) blur_line(plane.data() + Index(0, y), kWidth, 1);
  for (int x = 0; x < kWidth; ++x) blur_line(plane.data() + x, kHeight, kWidth);
}

std::vector<double> PartMaps(const RgbImage& f) {
  const std::size_t size = static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(kHeight);
  std::vector<double> teal(size, 0), warm(size, 0), grey(size, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (MaxChannel(f, x, y) < 24) continue;
      const std::uint8_t* p = f.At(x, y);
      const std::size_t i = Index(x, y);
      if (p[1] > p[0] + 20) {
        teal[i] = 255;
      } else if (p[0] > p[2] + 30 && p[0] >= p[1]) {
        warm[i] = 255;
      } else if (Chroma(f, x, y) <= 24) {
        grey[i] = 255;
      }
    }
  }
  std::vector<double> maps;
  for (std::vector<double>* plane : {&teal, &warm, &grey}) {
    BoxBlur(*plane);
    BoxBlur(*plane);
    maps.insert(maps.end(), plane->begin(), plane->end());
  }
  return maps;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += std::abs(a[i] - b[i]);
  return total / static_cast<double>(a.size());
}

// Frame i is nearer to frame i + 1 than to frame i + 2 (which catches two frames swapped) or
// to frame i + 6, a quarter turn on; all the way round, so 23 must lead on to 0 like any step.
TEST(FrameTurnTest, EachFrameIsNearestToTheNextAllRound) {
  std::vector<std::vector<double>> maps;
  maps.reserve(kFrameCount);
  for (int i = 0; i < kFrameCount; ++i) maps.push_back(PartMaps(DecodedFrame(i)));
  auto distance = [&](int a, int b) {
    return Distance(maps[static_cast<std::size_t>(a % kFrameCount)],
                    maps[static_cast<std::size_t>(b % kFrameCount)]);
  };
  for (int i = 0; i < kFrameCount; ++i) {
    const double step = distance(i, i + 1);
    EXPECT_LT(step, distance(i, i + 2)) << "frame " << i << ": the next frame is not the nearest";
    EXPECT_LT(step, distance(i, i + 6)) << "frame " << i << ": a quarter turn on is as near";
    // And every step turns the model visibly: no frame repeats its predecessor.
    EXPECT_GT(step, distance(i, i + 6) / 8)
        << "frames " << i << " and " << i + 1 << " barely differ";
  }
}

}  // namespace
}  // namespace orvinade::test
