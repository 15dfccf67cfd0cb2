// Opening links and files in their default programs and showing a file in
// the file manager, through GIO and the session bus. Nothing goes through a
// shell: each link or path travels as one item.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zudoze::platform {

std::unique_ptr<Launcher> make_desktop_launcher();

}  // namespace zudoze::platform
