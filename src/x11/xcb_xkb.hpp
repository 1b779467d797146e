// xcb/xkb.h for C++: the C header names a struct member `explicit`, a C++ keyword, so it is
// renamed for the length of the include. Nothing else.
#pragma once

#define explicit explicit_  // NOLINT
#include <xcb/xkb.h>
#undef explicit
