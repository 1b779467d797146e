// The fields of the "cpu" line are, in order: user nice system idle iowait irq softirq steal, then
// guest time already counted in user.
#include "stolen_time.hpp"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvinade::bench {
namespace {

ProcessorTicks ReadProcessorTicks() {
  std::ifstream fields("/proc/stat");
  std::string name;
  std::array<std::uint64_t, 8> ticks{};
  fields >> name;
  for (std::uint64_t& t : ticks) fields >> t;
  if (name != "cpu" || !fields) {
    throw std::runtime_error("cannot read the processors' times in /proc/stat");
  }
  const auto [user, nice, system, idle, iowait, irq, softirq, steal] = ticks;
  return {.busy = user + nice + system + irq + softirq, .stolen = steal};
}

}  // namespace

StolenTime::StolenTime() : start_(ReadProcessorTicks()) {}

double StolenTime::Percent() const {
  const ProcessorTicks now = ReadProcessorTicks();
  const std::uint64_t busy = now.busy - start_.busy;
  const std::uint64_t stolen = now.stolen - start_.stolen;
  return busy + stolen == 0
             ? 0
             : 100.0 * static_cast<double>(stolen) / static_cast<double>(busy + stolen);
}

}  // namespace orvinade::bench
