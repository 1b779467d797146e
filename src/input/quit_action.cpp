#include "input/quit_action.hpp"

#include <cstdlib>

namespace orvinade {

void QuitAction::operator()() const {
  toolkit_.WindowRequest();
  toolkit_.EndProcess();
  std::abort();  // the toolkit's end never returns; never run on without a window
}

}  // namespace orvinade
