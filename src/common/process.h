// Telling whether a process recorded earlier (by a killed run, or a lock
// holder) is still running on this machine.
#pragma once

#include <string>
#include <string_view>

namespace zudoze {

// This boot of this machine ("" where the system does not say): a pid
// recorded under another boot names no running process.
std::string current_boot_id();

// True while `pid` recorded during boot `boot_id` may still be running:
// false only when the boot has changed or no such process exists.
bool process_may_be_running(std::string_view boot_id, long pid);

}  // namespace zudoze
