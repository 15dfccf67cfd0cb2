/*
 * Judges by the boot id first and then by a signal 0 probe; doubt counts as still running.
 */
#include "process.h"

#include <signal.h>

#include <cerrno>
#include <fstream>

namespace zudoze {

std::string current_boot_id() {
  // Read once, as the id cannot change while this process lives.
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string line;
    std::getline(in, line);
    return line;
  }();
  return id;
}

bool process_may_be_running(std::string_view boot_id, long pid) {
  const std::string now = current_boot_id();
  if (!boot_id.empty() && !now.empty() && boot_id != now) return false;
  // kill takes zero and negative numbers as process groups, so they cannot be probed.
  if (pid <= 0) return true;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // EPERM, for one, means the process exists but belongs to someone else.
  return errno != ESRCH;
}

}  // namespace zudoze
