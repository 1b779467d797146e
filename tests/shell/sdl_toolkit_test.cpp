// The window as drawn on the dummy driver's framebuffer, and the holders' pictures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "frames/frame_holders.hpp"
#include "frames/frame_streams.hpp"
#include "frames/jpeg_decoder.hpp"
#include "shell/toolkit/window_layout.hpp"
#include "shell_test_support.hpp"

namespace orvinade::testing {
namespace {

// Checks SdlToolkit by reading pixels back: the expected picture is decoded here from the frame
// streams, and the expected border comes from four fixed colours. Most tests start from the window
// that BuiltToolkit has built, then show pictures, pump events or make the window request.
// ExpectEdge and ExpectShows together cover the whole 512 by 384 client area. Scribble spoils the
// surface first where a test must prove what is redrawn and what is left alone. The last test
// builds its own toolkits under other driver names.
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kDarkShadow{64, 64, 64};
constexpr Rgb kHighlight{255, 255, 255};
constexpr Rgb kFace{212, 208, 200};

// Takes the zero-based frame index, one less than the number in the holder's name: Frame(12) is
// what "Image13" must show.
RgbImage Frame(int i) {
  return DecodeJpegRgb(kFrameStreams[static_cast<std::size_t>(i)]);
}

Rgb FramePixel(const RgbImage& frame, int x, int y) {
  const std::uint8_t* p = frame.At(x, y);
  return {p[0], p[1], p[2]};
}

class ToolkitTest : public BuiltToolkit {
 protected:
  // Every visible pixel of the sunken edge: rows 0 and 1 and columns 0, 1, 510 and 511.
  void ExpectEdge() {
    // The right column wins the top corner: row 0 is shadow for x 0 to 510 and highlight at 511.
    // Row 1 runs shadow, dark shadow for 1 to 509, face, highlight. A failed ASSERT leaves this
    // helper but not the calling test.
    for (int x = 0; x < 512; ++x) {
      ASSERT_EQ(toolkit->ReadPixel(x, 0), x == 511 ? kHighlight : kShadow) << "x " << x;
      const Rgb row1 = x == 0 ? kShadow : x == 511 ? kHighlight : x == 510 ? kFace : kDarkShadow;
      ASSERT_EQ(toolkit->ReadPixel(x, 1), row1) << "x " << x;
    }
    // Crosses rows 0 and 1 again, so the expectations must agree with the loop above: at y 0
    // columns 1 and 510 still belong to the top line and are shadow.
    for (int y = 0; y < 384; ++y) {
      ASSERT_EQ(toolkit->ReadPixel(0, y), kShadow) << "y " << y;
      ASSERT_EQ(toolkit->ReadPixel(1, y), y == 0 ? kShadow : kDarkShadow) << "y " << y;
      ASSERT_EQ(toolkit->ReadPixel(510, y), y == 0 ? kShadow : kFace) << "y " << y;
      ASSERT_EQ(toolkit->ReadPixel(511, y), kHighlight) << "y " << y;
    }
  }

  // The visible inner surface, client (2, 2) to (509, 383), shows frame pixels (0, 0) to (507,
  // 381).
  void ExpectShows(const RgbImage& frame) {
    // The size comes first because the loops index the frame by these dimensions. Of its 512 by
    // 384 pixels, 508 by 382 are compared; the last four columns and two rows fall outside the
    // inner surface.
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(frame.height, 384);
    for (int y = 0; y < 382; ++y) {
      for (int x = 0; x < 508; ++x) {
        ASSERT_EQ(toolkit->ReadPixel(2 + x, 2 + y), FramePixel(frame, x, y))
            << "frame pixel (" << x << ", " << y << ")";
      }
    }
  }

  void ExpectFace() {
    for (int y = 2; y < 384; ++y) {
      for (int x = 2; x < 510; ++x) ASSERT_EQ(toolkit->ReadPixel(x, y), kFace) << x << ", " << y;
    }
  }

  // Fills the whole surface with a colour that none of the edge or face constants has, so a pixel
  // still reading (1, 2, 3) was not drawn since.
  void Scribble() {
    SDL_Surface* surface = SDL_GetWindowSurface(toolkit->Window());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 1, 2, 3)), 0);
  }
};

TEST_F(ToolkitTest, WindowIsTheFixedForm) {
  SDL_Window* window = toolkit->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), std::string(layout::kCaption));
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 384);
  const Uint32 flags = SDL_GetWindowFlags(window);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_OPENGL, 0u);
  // SDL does not allow a renderer and a window surface on the same window, and the picture goes
  // through the surface.
  EXPECT_EQ(SDL_GetRenderer(window), nullptr);
  // SDL sends SDL_TEXTINPUT events only while text input is active.
  EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST_F(ToolkitTest, BeforeAnyPictureTheAreaShowsItsEdgeAndButtonFace) {
  ExpectEdge();
  ExpectFace();
}

TEST_F(ToolkitTest, ShownFrameIsDrawnUnscaledAtTheInnerCornerAndClippedToIt) {
  const RgbImage frame = Frame(0);
  // Columns 508 to 511 would land on the right edge if the picture were not clipped.
  bool edge_would_change = false;
  for (int y = 0; y < 382; ++y) {
    // With the offset of 2, frame column 508 would land on client column 510 and 509 on 511. At
    // least one of these pixels must differ from the edge colour, or ExpectEdge would pass with or
    // without clipping.
    edge_would_change |=
        FramePixel(frame, 508, y) != kFace || FramePixel(frame, 509, y) != kHighlight;
  }
  ASSERT_TRUE(edge_would_change);

  toolkit->ShowPicture(toolkit->HolderPicture("Image1"));
  ExpectShows(frame);
  EXPECT_EQ(toolkit->ReadPixel(509, 383), FramePixel(frame, 507, 381));
  ExpectEdge();
}

TEST_F(ToolkitTest, ShowingAnotherHolderReplacesThePicture) {
  const RgbImage first = Frame(0);
  const RgbImage other = Frame(12);
  // Were the two frames equal, the checks below could not tell a replaced picture from one left
  // standing.
  ASSERT_NE(first.rgb, other.rgb);
  toolkit->ShowPicture(toolkit->HolderPicture("Image1"));
  toolkit->ShowPicture(toolkit->HolderPicture("Image13"));
  ExpectShows(other);
  ExpectEdge();
}

TEST_F(ToolkitTest, ShowingTouchesNothingButThePicturesRectangle) {
  toolkit->ShowPicture(toolkit->HolderPicture("Image1"));
  Scribble();
  toolkit->ShowPicture(toolkit->HolderPicture("Image2"));
  ExpectShows(Frame(1));
  // One blit of the picture, not a redraw of the whole area: the edge keeps whatever it had.
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {0, 383}, {1, 200}, {510, 1}, {511, 383}}) {
    EXPECT_EQ(toolkit->ReadPixel(x, y), (Rgb{1, 2, 3})) << x << ", " << y;
  }
}

TEST_F(ToolkitTest, EveryHolderCarriesItsOwnFrameFoundByName) {
  std::set<const Picture*> distinct;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "Image" + std::to_string(i + 1);
    SCOPED_TRACE(name);
    const PictureRef picture = toolkit->HolderPicture(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(toolkit->HolderPicture(name).get(), picture.get());
    // Collects addresses: two names sharing one picture would leave fewer than 24 entries.
    distinct.insert(picture.get());
    toolkit->ShowPicture(picture);
    ExpectShows(Frame(i));
  }
  EXPECT_EQ(distinct.size(), 24u);
}

TEST_F(ToolkitTest, UnknownHolderNamesAreRefused) {
  // Near misses of the valid "Image1" to "Image24": a number on either side of the range, another
  // case, a leading zero, a trailing space.
  for (const char* name : {"Image0", "Image25", "image1", "Image01", "Image1 ", "", "Picture1"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(toolkit->HolderPicture(name), std::invalid_argument);
  }
}

TEST_F(ToolkitTest, PicturesThatNoHolderCarriesAreRefused) {
  // A real Picture object, but one that came from no holder, so a null check alone would not
  // refuse it.
  EXPECT_THROW(toolkit->ShowPicture(std::make_shared<const Picture>()), std::invalid_argument);
  EXPECT_THROW(toolkit->ShowPicture(nullptr), std::invalid_argument);
  ExpectFace();
}

TEST_F(ToolkitTest, WindowEventsRedrawWhatTheWindowLost) {
  for (const Uint8 kind : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
    // int{kind} makes the trace a number; a Uint8 would print as a character.
    SCOPED_TRACE(int{kind});
    toolkit->ShowPicture(toolkit->HolderPicture("Image5"));
    Scribble();
    Pump({WindowEvent(kind)});
    ExpectShows(Frame(4));
    ExpectEdge();
  }
}

TEST_F(ToolkitTest, ExposureBeforeAnyPictureRedrawsTheEmptyArea) {
  Scribble();
  Pump({WindowEvent(SDL_WINDOWEVENT_EXPOSED)});
  ExpectEdge();
  ExpectFace();
}

TEST_F(ToolkitTest, ANewWindowSurfaceIsFetchedAndDrawnWhole) {
  toolkit->ShowPicture(toolkit->HolderPicture("Image2"));
  // SDL throws the window surface away when the window changes size.
  SDL_SetWindowSize(toolkit->Window(), 600, 400);
  toolkit->ShowPicture(toolkit->HolderPicture("Image3"));
  // The width of 600 shows that the surface was fetched after the resize; the picture and its edge
  // keep their 512 by 384 place in it.
  EXPECT_EQ(toolkit->WindowSurface()->w, 600);
  ExpectShows(Frame(2));
  ExpectEdge();
  // Pushes nothing and handles what is already queued, such as the events of the resize; a redraw
  // they cause must leave the same image.
  Pump({});
  ExpectShows(Frame(2));
  ExpectEdge();
}

TEST_F(ToolkitTest, WindowRequestReturnsWithTheClientAreaCleared) {
  toolkit->ShowPicture(toolkit->HolderPicture("Image1"));
  toolkit->WindowRequest();
  // The samples take in edge pixels as well as inner ones: the request clears the sunken edge too,
  // not just the picture.
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {511, 383}, {2, 2}, {300, 200}, {509, 383}}) {
    EXPECT_EQ(toolkit->ReadPixel(x, y), kFace) << x << ", " << y;
  }
  EXPECT_EQ(events.calls, std::vector<Call>{});
}

TEST(ToolkitDriver, AHeadlessDriverNamedOnPurposeIsAccepted) {
  for (const char* requested : {"offscreen", "dummy", "OFFSCREEN"}) {
    SCOPED_TRACE(requested);
    // Must come before Build, since SDL reads the variable when its video part starts. The last
    // argument replaces the value of the previous turn.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", requested, 1), 0);
    // Declared before the toolkit, so it is destroyed after the toolkit that was given a reference
    // to it.
    RecordingEvents events;
    SdlToolkit toolkit;
    ASSERT_NO_THROW(toolkit.Build(events));
    ASSERT_NE(toolkit.Window(), nullptr);
    EXPECT_EQ(SDL_GetRenderer(toolkit.Window()), nullptr);  // the driver's own framebuffer
  }
}

}  // namespace
}  // namespace orvinade::testing
