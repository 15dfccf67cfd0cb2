/*
 * Checks the calls that reach out to the desktop: opening links and files, revealing paths,
 * previewing HTML, reading clipboard HTML, listing fonts and OCR. A recording launcher stands in
 * for the desktop, so the tests compare the kind and text of each request without starting a
 * program. A scripted clipboard does the same for pasted HTML. The preview tests also redirect
 * XDG_RUNTIME_DIR, which is shared by the whole process and therefore has to be put back.
 */
#include "workspace/system.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::testing::RecordingLauncher;
using zudoze::testing::ScriptedClipboard;
using zudoze::testing::WsFolder;

namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;

TEST(OpenExternal, LinksAndPathsTravelWhole) {
  RecordingLauncher l;
  for (const char* item : {"https://x.test/a?b=1&c=2|x%20^\"q\"", "mailto:a@b.test", "file:///tmp/a b.md",
                           "/home/u/file name & more.pdf", "C:/x.txt", "relative/path.md"})
    ASSERT_TRUE(ws::open_external(&l, item).ok());
  // Web, mail and file links go out as "uri", the rest as "path". C:/x.txt counts as a path
  // although a colon follows its first letter. Spaces, quotes and ampersands pass through
  // unchanged.
  EXPECT_EQ(l.calls, (Calls{{"uri", "https://x.test/a?b=1&c=2|x%20^\"q\""},
                            {"uri", "mailto:a@b.test"},
                            {"uri", "file:///tmp/a b.md"},
                            {"path", "/home/u/file name & more.pdf"},
                            {"path", "C:/x.txt"},
                            {"path", "relative/path.md"}}));
  l.failure = "no program for this link";
  EXPECT_EQ(ws::open_external(&l, "https://x.test").error(), "no program for this link");
}

TEST_F(WsFolder, RevealNeedsAnExistingPath) {
  RecordingLauncher l;
  EXPECT_EQ(ws::reveal_in_explorer(&l, at("missing")).error(), "Path does not exist: " + at("missing"));
  const std::string d = folder("d");
  ASSERT_TRUE(ws::reveal_in_explorer(&l, d).ok());
  // Only one call is recorded, so the missing path was turned down before it reached the launcher.
  EXPECT_EQ(l.calls, (Calls{{"reveal", d}}));
}

class PreviewFolder : public WsFolder {
 protected:
  void SetUp() override {
    // The base class goes first because dir_ is used below as the new runtime folder.
    WsFolder::SetUp();
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // An empty optional means the variable was not set before, which is different from set but
    // empty, so it is removed again.
    if (saved_)
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    WsFolder::TearDown();
  }
  std::optional<std::string> saved_;
};

TEST_F(PreviewFolder, HtmlWithoutAFileGoesToThePrivatePreview) {
  RecordingLauncher l;
  const std::string preview = dir_.string() + "/zudoze-" + std::to_string(::getuid()) + "/zudoze-preview.html";
  ASSERT_TRUE(ws::open_html_in_browser(&l, std::nullopt, "<p>one</p>").ok());
  EXPECT_EQ(contents(preview), "<p>one</p>");
  // A path made only of white space counts as no path. The last three bytes are U+3000, the
  // ideographic space, so trimming ASCII alone would not be enough.
  ASSERT_TRUE(ws::open_html_in_browser(&l, std::string(" \t\xE3\x80\x80"), "<p>two</p>").ok());
  EXPECT_EQ(contents(preview), "<p>two</p>");
  struct stat st {};
  ASSERT_EQ(::stat((dir_.string() + "/zudoze-" + std::to_string(::getuid())).c_str(), &st), 0);
  // Only the owner may enter the folder that holds the preview.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A path of its own opens as it is; the content is not written.
  ASSERT_TRUE(ws::open_html_in_browser(&l, std::string(" /x/page.html"), "<p>three</p>").ok());
  EXPECT_EQ(contents(preview), "<p>two</p>");
  EXPECT_EQ(l.calls, (Calls{{"path", preview}, {"path", preview}, {"path", " /x/page.html"}}));
}

struct ClipboardCase {
  const char* name;
  std::string entry;
  std::string html;
};

// Pads the header to the wanted size with letters that depend on their position, so a cut that is
// off by a few bytes gives different text. A header already that long is returned as it is.
std::string entry_with(const std::string& header, size_t total) {
  std::string s = header;
  while (s.size() < total) s.push_back(static_cast<char>('a' + s.size() % 26));
  return s;
}

class WindowsClipboardEntry : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(WindowsClipboardEntry, CutsBetweenTheOffsets) {
  EXPECT_EQ(ws::html_from_windows_clipboard_entry(GetParam().entry), GetParam().html);
}

// The header takes 77 bytes, so offset 105 falls in the padding. The expected cut runs from 105 up
// to 400, which is 295 bytes; the fragment offsets 120 and 130 must not narrow it.
const std::string kHeader = "Version:0.9\r\nStartHTML:105\r\nEndHTML:400\r\nStartFragment:120\r\nEndFragment:130\r\n";
const std::string kEntry = entry_with(kHeader, 500);

// Without a start line the cut begins at 0, so EndHTML:10 yields the ten bytes "Version:0.";
// without an end line it runs to the end of the text. A line without a colon ends the header, so
// the StartHTML:3 after it is ignored and the whole text comes back. In inside_a_character the
// header takes 23 bytes and offset 24 hits the second byte of a two-byte character, which gives an
// empty result, as do reversed, too large or unreadable offsets.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsClipboardEntry,
    ::testing::Values(
        ClipboardCase{"offsets", kEntry, kEntry.substr(105, 295)},
        ClipboardCase{"end_beyond", entry_with("Version:0.9\r\nStartHTML:20\r\nEndHTML:900\r\n", 300), ""},
        ClipboardCase{"end_before_start", entry_with("Version:0.9\r\nStartHTML:60\r\nEndHTML:50\r\n", 100), ""},
        ClipboardCase{"no_start_line", "Version:0.9\nEndHTML:10\n", "Version:0."},
        ClipboardCase{"no_end_line", "Version:1\nStartHTML:23\n<b>x</b>", "<b>x</b>"},
        ClipboardCase{"header_ends_at_line_without_colon", "Version:1\nplain\nStartHTML:3\n",
                      "Version:1\nplain\nStartHTML:3\n"},
        ClipboardCase{"inside_a_character", "Version:1\nStartHTML:24\n\xC3\xA9", ""},
        ClipboardCase{"not_a_number", "Version:1\nStartHTML:x\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadClipboardHtml, EmptyWhenThereIsNoUsableHtml) {
  ScriptedClipboard c;
  EXPECT_EQ(*ws::read_clipboard_html(&c), "");  // plain text only
  c.html = "<b>web</b>";
  EXPECT_EQ(*ws::read_clipboard_html(&c), "<b>web</b>");
  c.html = "caf\xE9";
  EXPECT_EQ(*ws::read_clipboard_html(&c), "");
  c.html = kEntry;
  EXPECT_EQ(*ws::read_clipboard_html(&c), kEntry.substr(105, 295));
  // Having no clipboard at all is an error, unlike a clipboard without usable HTML, which reads as
  // empty text.
  EXPECT_FALSE(ws::read_clipboard_html(nullptr).ok());
}

TEST(FontNames, SortedWithoutRegardToCaseAndWithoutNeighbourRepeats) {
  // Ties keep their input order: A stays before a, and b before B. Only exact neighbours merge, so
  // the second "a" goes while "A" stays. Letters outside ASCII sort by their bytes, after Z.
  EXPECT_EQ(ws::sort_font_names({"b", "A", "a", "B", "a", "", "\xC3\x89tude", "Z"}),
            (std::vector<std::string>{"", "A", "a", "b", "B", "Z", "\xC3\x89tude"}));
  EXPECT_TRUE(ws::compare_font_names("DejaVu", "dejavu sans"));
  EXPECT_FALSE(ws::compare_font_names("dejavu", "DEJAVU"));
}

TEST(FontNames, InstalledFamilies) {
  // The fonts depend on the machine, so only rules are checked: no name starts with a dot,
  // neighbours differ, and none sorts before its predecessor. An empty list passes.
  const auto fonts = ws::list_system_fonts();
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_FALSE(!fonts[i].empty() && fonts[i][0] == '.') << fonts[i];
    if (i) {
      EXPECT_NE(fonts[i - 1], fonts[i]);
      EXPECT_FALSE(ws::compare_font_names(fonts[i], fonts[i - 1])) << fonts[i - 1] << " / " << fonts[i];
    }
  }
}

TEST_F(WsFolder, OcrAnswersOfThisPlatform) {
  const std::string f = file("img.png", "x");
  // The file is no real image, so this answer comes from its existence alone. A folder counts as
  // not found.
  EXPECT_EQ(ws::ocr_image(f).error(), "No OCR provider on this platform yet");
  EXPECT_EQ(ws::ocr_image(at("none.png")).error(), "Image not found: " + at("none.png"));
  EXPECT_EQ(ws::ocr_image(dir_.string()).error(), "Image not found: " + dir_.string());
}

}  // namespace
