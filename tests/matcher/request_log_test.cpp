// What the Wayland scenarios read from libwayland's log of the viewer's requests, on made-up
// logs: only commits of the window's own surface that bring a new buffer count, wherever the
// reads cut the lines, and the 32-bit stamps wrap without losing the order.
#include "request_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvinade::e2e {
namespace {

// As libwayland logs a start-up, two ticks and what comes in between: the decoration's own
// surface, a commit without a new buffer (the answer to a configure), events.
const std::string kLog =
    "[1000000.000]  -> wl_display@1.get_registry(new id wl_registry@2)\n"
    "[1000000.100]  -> wl_compositor@4.create_surface(new id wl_surface@3)\n"
    "[1000000.200]  -> wl_compositor@4.create_surface(new id wl_surface@9)\n"
    "[1000000.300]  -> xdg_wm_base@5.get_xdg_surface(new id xdg_surface@7, wl_surface@3)\n"
    "[1000000.400]  -> wl_surface@9.attach(wl_buffer@30, 0, 0)\n"
    "[1000000.500]  -> wl_surface@9.commit()\n"
    "[1000001.000] xdg_surface@7.configure(11)\n"
    "[1000001.100]  -> xdg_surface@7.ack_configure(11)\n"
    "[1000001.200]  -> wl_surface@3.commit()\n"
    "[1000002.000]  -> wl_surface@3.attach(wl_buffer@21, 0, 0)\n"
    "[1000002.010]  -> wl_surface@3.damage_buffer(2, 2, 508, 382)\n"
    "[1000002.020]  -> wl_surface@3.commit()\n"
    "[1000252.000] wl_pointer@13.motion(1910261, 2.00000000, 2.00000000)\n"
    "[1000252.100]  -> wl_surface@3.attach(wl_buffer@19, 0, 0)\n"
    "[1000252.200]  -> wl_surface@3.commit()\n";

TEST(RequestLogTest, CountsTheCommitsOfTheWindowsSurfaceThatBringABuffer) {
  RequestLog log(1000000000U);
  log.Add(kLog);
  ASSERT_EQ(log.shows().size(), 2u);
  EXPECT_EQ(log.shows()[0].buffer, 21u);
  EXPECT_NEAR(log.shows()[0].t, 0.002020, 1e-9);
  EXPECT_EQ(log.shows()[1].buffer, 19u);
  EXPECT_NEAR(log.shows()[1].t, 0.252200, 1e-9);
  EXPECT_NEAR(log.latest(), 0.252200, 1e-9);
  EXPECT_EQ(log.ShownBefore(0.002020), 0);
  EXPECT_EQ(log.ShownBefore(0.1), 1);
  EXPECT_EQ(log.ShownBefore(1.0), 2);
}

TEST(RequestLogTest, ReadsTheSameWhereverTheTextIsCut) {
  for (std::size_t cut = 0; cut < kLog.size(); cut += 7) {
    RequestLog log(1000000000U);
    log.Add(kLog.substr(0, cut));
    log.Add(kLog.substr(cut));
    ASSERT_EQ(log.shows().size(), 2u) << "cut at " << cut;
    EXPECT_EQ(log.shows()[1].buffer, 19u) << "cut at " << cut;
  }
  RequestLog unfinished(1000000000U);
  unfinished.Add(kLog.substr(0, kLog.size() - 1));
  EXPECT_EQ(unfinished.shows().size(), 1u) << "a line without its end counted";
}

TEST(RequestLogTest, StampsWrapAtThirtyTwoBits) {
  RequestLog log(4294960000U);
  log.Add(
      "[4294967.000]  -> xdg_wm_base@5.get_xdg_surface(new id xdg_surface@7, wl_surface@3)\n"
      "[4294967.100]  -> wl_surface@3.attach(wl_buffer@21, 0, 0)\n"
      "[4294967.200]  -> wl_surface@3.commit()\n"
      "[      1.000]  -> wl_surface@3.attach(wl_buffer@19, 0, 0)\n"
      "[      1.100]  -> wl_surface@3.commit()\n");
  ASSERT_EQ(log.shows().size(), 2u);
  EXPECT_NEAR(log.shows()[0].t, 0.0072, 1e-9);
  EXPECT_NEAR(log.shows()[1].t, 0.008396, 1e-9);
}

TEST(RequestLogTest, KeyPressesAreKeptInTheirPlaceAmongTheShows) {
  RequestLog log(1000000000U);
  log.Add(kLog.substr(0, kLog.find("[1000252.000]")) +
          "[1000100.000] wl_keyboard@14.key(40, 5001, 53, 1)\n"
          "[1000100.100] wl_keyboard@14.key(41, 5002, 53, 0)\n" +
          kLog.substr(kLog.find("[1000252.000]")) +
          "[1000300.000] wl_keyboard@14.key(42, 5050, 55, 1)\n"
          "[1000300.100] wl_pointer@13.button(43, 5051, 272, 1)\n");
  // The release and the button are no key presses.
  EXPECT_EQ(log.key_presses(), (std::vector<std::size_t>{1, 2}));
}

TEST(RequestLogTest, NoShowBeforeTheWindowHasItsRole) {
  RequestLog log(0);
  log.Add(
      "[      1.000]  -> wl_surface@3.attach(wl_buffer@21, 0, 0)\n"
      "[      1.100]  -> wl_surface@3.commit()\n"
      "not a line of the log\n"
      "orvinade: a line of the program's own\n");
  EXPECT_TRUE(log.shows().empty());
  EXPECT_NEAR(log.latest(), 0.0011, 1e-9);
}

}  // namespace
}  // namespace orvinade::e2e
