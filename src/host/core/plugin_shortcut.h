// Accelerator texts of global shortcuts ("CommandOrControl+Alt+N",
// "Control+Shift+K", "F5"), read into modifiers and one key.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace zudoze::host {

enum ShortcutModifier : unsigned {
  kModControl = 1,
  kModAlt = 2,
  kModShift = 4,
  kModSuper = 8,
};

struct Accelerator {
  unsigned modifiers = 0;
  // The key as an X keysym name ("n", "F5", "space", "slash", "U00E9"), so
  // the desktop can look its key code up.
  std::string keysym;

  bool operator==(const Accelerator&) const = default;
};

// Modifier names are matched without regard to case; "CommandOrControl"
// (and its short forms) is Control here. Fails with a text naming the
// shortcut when a part is unknown or the key is missing or repeated.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace zudoze::host
