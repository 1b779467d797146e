// A scan of /proc: a process's stat line holds its parent and its process group after the name,
// which itself may hold spaces and parentheses, so the fields are read after the last ')'.
#include "process_census.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace orvinade::bench {
namespace {

struct Parentage {
  pid_t parent = 0;
  pid_t group = 0;
};

bool ReadParentage(const std::filesystem::path& stat_file, Parentage& out) {
  std::ifstream in(stat_file);
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  char state = 0;
  long parent = 0, group = 0;
  if (!(fields >> state >> parent >> group)) return false;
  out = {static_cast<pid_t>(parent), static_cast<pid_t>(group)};
  return true;
}

bool AllDigits(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

}  // namespace

int ThreadCount(pid_t pid) {
  std::error_code error;
  int count = 0;
  std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
  return count;
}

std::set<pid_t> ChildrenOf(pid_t pid) {
  std::set<pid_t> found;
  std::error_code error;
  std::filesystem::directory_iterator it("/proc", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!AllDigits(name)) continue;
    const auto other = static_cast<pid_t>(std::stol(name));
    Parentage parentage;
    // A process that ended between the listing and the read is simply not counted.
    if (other == pid || !ReadParentage(it->path() / "stat", parentage)) continue;
    if (parentage.parent == pid || parentage.group == pid) found.insert(other);
  }
  return found;
}

}  // namespace orvinade::bench
