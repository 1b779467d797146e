// Display names read as libxcb reads them, and what is wrong with those that point nowhere.
#include "x11/display_address.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orvinade::x11 {

// Runs ParseDisplayName over two tables, one of names that must give an address and one of names
// that must give a problem text. Local and Tcp build the expected addresses of the first table,
// and gtest prints a mismatch through PrintTo. It finds PrintTo by argument-dependent lookup, so
// the function has to stay outside the unnamed namespace.
void PrintTo(const DisplayAddress& a, std::ostream* out) {
  *out << (a.tcp ? "tcp " + a.host : std::string("local")) << (a.ipv6_literal ? " [v6]" : "")
       << (a.tcp_fallback ? " (or tcp)" : "") << " display " << a.display << " screen " << a.screen;
}

namespace {

// The caller states tcp_fallback in every row because it depends on how the name is written:
// \":0\" expects true, \"unix:3\" false.
DisplayAddress Local(int display, int screen, bool tcp_fallback) {
  DisplayAddress a;
  a.display = display;
  a.screen = screen;
  a.tcp_fallback = tcp_fallback;
  return a;
}

// ipv6_literal is expected only for the bracketed form: \"[::1]:9\" sets it, while \"::1:10\"
// gives the same host without it. In the latter the last colon splits off the display, 10.
DisplayAddress Tcp(std::string host, int display, int screen = 0, bool ipv6_literal = false) {
  DisplayAddress a;
  a.tcp = true;
  a.host = std::move(host);
  a.display = display;
  a.screen = screen;
  a.ipv6_literal = ipv6_literal;
  return a;
}

TEST(ParseDisplayName, ReadsWhereTheNamePoints) {
  // TCP ports for displays start at 6000, so 59535 is the highest display that fits (6000 + 59535
  // = 65535). A name that omits the screen expects screen 0.
  const struct {
    const char* name;
    DisplayAddress address;
  } cases[] = {
      {":0", Local(0, 0, true)},
      {":1.2", Local(1, 2, true)},
      {"unix:3", Local(3, 0, false)},
      {"unix/:4", Local(4, 0, false)},
      {"unix/anyhost:5", Local(5, 0, false)},
      // Too high a number for a TCP port: the local socket alone.
      {":64999", Local(64999, 0, false)},
      {"server.example:6", Tcp("server.example", 6)},
      {"tcp/server:7.1", Tcp("server", 7, 1)},
      {"tcp/:8", Tcp("localhost", 8)},
      {"[::1]:9", Tcp("::1", 9, 0, true)},
      {"::1:10", Tcp("::1", 10)},
      {"inet6/fe80::1%eth0:11", Tcp("fe80::1%eth0", 11)},
      {"127.0.0.1:59535", Tcp("127.0.0.1", 59535)},
  };
  for (const auto& c : cases) {
    const ParsedDisplay parsed = ParseDisplayName(c.name);
    // Must be an ASSERT, since the next line dereferences the address; a row that fails here ends
    // the test and leaves later rows unrun.
    ASSERT_TRUE(parsed.address) << c.name << ": " << parsed.problem;
    EXPECT_EQ(*parsed.address, c.address) << c.name;
  }
}

TEST(ParseDisplayName, SaysWhatIsWrongWithAMalformedName) {
  const std::string shape =
      "the name is malformed (it should read [host]:display[.screen], such as \":0\")";
  // Where the fault sits decides the text: \": 5\" has a bad display number and gets the shape
  // message, \" :5\" a bad host, which is quoted. An unprintable byte in a quoted host is expected
  // as a visible escape. \"host:59536\" is refused for lack of a port, whereas \":64999\" above
  // still has the local socket.
  const struct {
    const char* name;
    std::string problem;
  } cases[] = {
      {"", shape},
      {"0", shape},
      {"no such display", shape},
      {":x", shape},
      {":0.", shape},
      {":0.x", shape},
      {": 5", shape},
      {":-1", shape},
      {":+1", shape},
      {":99999999999", "the name is malformed (the display or screen number is too large)"},
      {":0.99999999999", "the name is malformed (the display or screen number is too large)"},
      {" :5", "the name is malformed (\" \" is not a host name)"},
      {"my host:0", "the name is malformed (\"my host\" is not a host name)"},
      {"\x1b[1m:0", "the name is malformed (\"\\x1b[1m\" is not a host name)"},
      {"foo/:0",
       "the name is malformed (\"foo\" is not a protocol; the protocols are unix, tcp, inet and "
       "inet6)"},
      {"/:0",
       "the name is malformed (\"\" is not a protocol; the protocols are unix, tcp, inet and "
       "inet6)"},
      {"host:59536", "the name is malformed (display 59536 has no TCP port; the highest is 59535)"},
  };
  for (const auto& c : cases) {
    const ParsedDisplay parsed = ParseDisplayName(c.name);
    // Both checks are EXPECTs, so one wrong row does not hide the others.
    EXPECT_FALSE(parsed.address) << c.name;
    EXPECT_EQ(parsed.problem, c.problem) << c.name;
  }
}

}  // namespace
}  // namespace orvinade::x11
