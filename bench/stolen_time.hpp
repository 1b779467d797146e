// How much of the processors' time the machine's host kept for itself while a benchmark ran: the
// "steal" of /proc/stat's first line as a share of the time the processors were busy or stolen.
// On a virtual machine whose host runs other guests, threads that were ready may wait for it
// for milliseconds; a figure read beside a large share is the host's as much as the program's.
#pragma once

#include <cstdint>

namespace orvinade::bench {

// The machine's processor time so far, in clock ticks, as /proc/stat's "cpu" line gives it.
struct ProcessorTicks {
  std::uint64_t busy = 0;    // user, nice, system, irq and softirq
  std::uint64_t stolen = 0;  // steal
};

// From construction to Percent(): stolen ticks per busy or stolen tick, in percent; 0 where the
// host steals nothing or the machine is no guest.
class StolenTime {
 public:
  StolenTime();
  // Throws std::runtime_error when /proc/stat cannot be read.
  double Percent() const;

 private:
  ProcessorTicks start_;
};

}  // namespace orvinade::bench
