// Confines the calling thread, and so every process it starts from then on, to some of the cores
// it may run on, as `taskset` would, and puts the old set back when it goes. Owns nothing else.
#pragma once

#include <sched.h>

#include <string>
#include <vector>

namespace orvinade::bench {

class CoreLimit {
 public:
  // `count` cores (0: all of them): the ones most idle over a short look, so that another job
  // pinned to some cores does not decide the figures. Throws std::runtime_error when there are
  // fewer cores or the set cannot be changed.
  explicit CoreLimit(int count);
  ~CoreLimit();
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

  int count() const { return static_cast<int>(cores_.size()); }
  const std::vector<int>& cores() const { return cores_; }
  // The cores as taskset writes them: "0,3,7".
  const std::string& cpus() const { return cpus_; }

 private:
  cpu_set_t saved_{};
  std::vector<int> cores_;
  std::string cpus_;
};

}  // namespace orvinade::bench
