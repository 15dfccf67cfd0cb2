// The desktop launcher's failure path: a link that no program handles is
// refused with the system's text and starts nothing.
#include "platform/gio_launcher.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopLauncher, LinkWithoutAProgramFails) {
  auto launcher = zudoze::platform::make_desktop_launcher();
  auto r = launcher->open_uri("zudoze-test-no-handler:item&rm -rf /");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
