#pragma once

namespace zudoze::host {

// Makes "zudoze://" links and Markdown files open this program: writes the
// user's desktop entry (and its icon) naming this executable, unless an entry
// the system installed already starts this very executable. Every failure is
// ignored: the window works without it.
void register_desktop_entry();

}  // namespace zudoze::host
