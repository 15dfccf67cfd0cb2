// The desktop implementations of the platform interfaces that need no
// display, chosen in one place for the window host and the test bridge.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zudoze::platform {

// The freedesktop trash.
std::unique_ptr<Trash> make_desktop_trash();

}  // namespace zudoze::platform
