// A resource limit the viewer is run under, as one case of a table: a name and the programs it
// runs under (prlimit, setpriv). Test code only.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orvinade::e2e {

struct LimitCase {
  const char* name;
  std::vector<std::string> prefix;  // what the viewer runs under
};

inline void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

// Whether the case limits the address space, which AddressSanitizer needs terabytes of.
inline bool LimitsAddressSpace(const LimitCase& c) {
  return !c.prefix.empty() && c.prefix.back().rfind("--as=", 0) == 0;
}

}  // namespace orvinade::e2e
