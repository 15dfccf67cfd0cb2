// System queries and outside programs: opening links and files in their
// default programs, showing a file in the file manager, previewing HTML in
// the browser, the computer's name, the clipboard's HTML, the installed font
// families, and this platform's answers of the OCR commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::workspace {

// The preview of HTML that has no file of its own; it stays in the private
// temporary folder until the next preview replaces it.
inline constexpr const char* kPreviewFileName = "zudoze-preview.html";

// A link (it starts with a URI scheme of two or more characters) goes to
// its scheme's program, anything else is a file path for its type's program.
// The text travels as one item: nothing parses it as a command.
Status open_external(platform::Launcher* launcher, const std::string& url);
Status reveal_in_explorer(platform::Launcher* launcher, const std::string& path);
Status open_html_in_browser(platform::Launcher* launcher, const std::optional<std::string>& path,
                            std::string_view content);

std::string device_default_name();

// The clipboard's HTML; the empty text when there is none or it is not
// valid UTF-8. Fails only when no clipboard can be reached at all.
Result<std::string> read_clipboard_html(platform::Clipboard* clipboard);

// The document inside a Windows "HTML Format" entry: the bytes between its
// "StartHTML" and "EndHTML" offsets (0 and the entry's length when a line is
// missing); the empty text for invalid offsets.
std::string html_from_windows_clipboard_entry(std::string_view entry);
// True when `data` begins with the description header of that format.
bool has_windows_clipboard_header(std::string_view data);

// Family names of the installed fonts, sorted by compare_font_names and
// without adjacent repeats; names that begin with "." are dropped.
std::vector<std::string> list_system_fonts();
// Sorts (stably) and removes byte-equal neighbours: the list's last steps.
std::vector<std::string> sort_font_names(std::vector<std::string> names);
// Lower-cased (full Unicode rules) names compared byte by byte.
bool compare_font_names(std::string_view a, std::string_view b);

// `root`, when given, is the folder the picture must really lie in.
Status ocr_image(const std::string& path, const std::string& root = "");

}  // namespace zudoze::workspace
