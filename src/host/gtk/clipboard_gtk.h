// The desktop clipboard through GDK. GDK reads asynchronously; these calls
// wait for the answer (iterating the main loop when called on it), so the
// commands that use them can stay plain functions.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zudoze::host {

class GtkClipboard : public platform::Clipboard {
 public:
  Result<std::string> read_html() override;
  Result<std::string> read_text() override;
  Result<platform::ClipboardImage> read_image() override;
  Status write_text(const std::string& text) override;
};

inline std::unique_ptr<platform::Clipboard> make_gtk_clipboard() { return std::make_unique<GtkClipboard>(); }

}  // namespace zudoze::host
