// The check of the server's set-up reply before anything reads it: libxcb walks its lists by
// lengths the server chose, so each must lie within the reply.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace orvinade::x11 {

// What is wrong with the accepted set-up reply `setup` (as xcb_get_setup gives it, 8 + 4 × its
// length field bytes long), or nothing: it must say Success, and every list it holds must end
// within it, with at least one screen. The words fit after "the set-up reply is malformed: ".
std::optional<std::string> SetUpReplyProblem(const xcb_setup_t& setup);

}  // namespace orvinade::x11
