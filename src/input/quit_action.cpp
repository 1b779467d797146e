// The quit action shared by Esc and the double-click.
#include <cstdlib>

#include "shell/viewer_window.hpp"

namespace orvinade {

void Form1::QuitAction() {
  toolkit_.WindowRequest();
  toolkit_.EndProcess();
  std::abort();  // the toolkit's end never returns; never run on without a window
}

}  // namespace orvinade
