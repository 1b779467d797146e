// The cores a benchmark and everything it starts may run on, confined as `taskset` would and
// put back when it ends. It owns only the saved set.
#pragma once

#include <sched.h>

#include <string>

namespace orvinade::bench {

// Confines this thread, and so every server and program it starts from now on, to `count` of the
// cores it may run on (0: to all of them): the ones most idle over a short look, so that another
// job pinned to some cores does not decide the figures. Puts the old set back when it goes.
class CoreLimit {
 public:
  // Throws std::runtime_error when there are fewer cores, or the set cannot be read or changed.
  explicit CoreLimit(int count);
  ~CoreLimit();
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

  int count() const { return count_; }
  const std::string& cpus() const { return cpus_; }

 private:
  cpu_set_t saved_{};
  int count_ = 0;
  std::string cpus_;
};

}  // namespace orvinade::bench
