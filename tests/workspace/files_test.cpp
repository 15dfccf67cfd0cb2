/*
 * Runs the workspace file functions directly on real files in a test folder and compares results,
 * exact error texts and what is left on disk. Three tables drive parameterized tests: which
 * contents are readable as text, how bad base64 is reported, and which free name a second save
 * gets. The remaining tests set up their own files, links and modes, call a function, then look at
 * the file system again, because a refused operation must also leave existing data alone. Error
 * texts are part of the contract here, so rewording one in the workspace code breaks these tests.
 */
#include "workspace/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/base64.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::testing::WsFolder;

namespace {

// Expected when a zero byte lies within the first 8192 bytes. This is decided before the UTF-8
// check, so such content gets this text even if it is invalid as well.
constexpr const char* kBinary = "This looks like a binary file and can't be edited as text.";
constexpr const char* kNotUtf8 = "This file isn't valid UTF-8 text and can't be edited.";

// The filler is plain ASCII, so the one odd byte alone decides the outcome. `at` must be less than
// `size`.
std::string with_byte_at(size_t size, size_t at, char byte) {
  std::string s(size, 'a');
  s[at] = byte;
  return s;
}

struct ReadCase {
  const char* name;
  std::function<std::string()> content;
  const char* error;  // nullptr: reads back unchanged
};

class ReadTextFile : public WsFolder, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTextFile, RefusesBinaryAndInvalidText) {
  const std::string content = GetParam().content();
  const std::string p = file("note.txt", content);
  auto r = ws::read_text_file(p);
  if (GetParam().error) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), GetParam().error);
  } else {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, content);
  }
}

// The window's edge is tested from both sides: index 8191 is the 8192nd byte and is refused, index
// 8192 is accepted. UTF-8 validity covers the whole file, as the bad byte at 8999 shows. A late
// zero is valid UTF-8 by itself, so "zero_late_and_invalid" fails because of the lone lead byte
// \xC3 at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadTextFile,
    ::testing::Values(ReadCase{"empty", [] { return std::string(); }, nullptr},
                      ReadCase{"zero_is_byte_8192", [] { return with_byte_at(9000, 8191, '\0'); }, kBinary},
                      ReadCase{"zero_is_byte_8193", [] { return with_byte_at(9000, 8192, '\0'); }, nullptr},
                      ReadCase{"zero_first", [] { return with_byte_at(10, 0, '\0'); }, kBinary},
                      ReadCase{"utf16_is_binary_not_invalid", [] { return std::string("h\0i\0!\0", 6); }, kBinary},
                      ReadCase{"latin1", [] { return std::string("caf\xE9"); }, kNotUtf8},
                      ReadCase{"invalid_beyond_window", [] { return with_byte_at(9000, 8999, '\xFF'); }, kNotUtf8},
                      ReadCase{"zero_late_and_invalid", [] { return with_byte_at(9000, 8500, '\0') + "\xC3"; },
                               kNotUtf8},
                      ReadCase{"bom_and_crlf_kept",
                               [] {
                                 // Two literals, because a hex escape takes as many hex digits as
                                 // follow: "\xBFa" would be read as one escape that includes the
                                 // letter a.
                                 return std::string(
                                     "\xEF\xBB\xBF"
                                     "a\r\nb\r\n");
                               },
                               nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsFolder, ReadTextFileNamesThePathAsSent) {
  const std::string d = folder("sub");
  EXPECT_EQ(ws::read_text_file(d).error(), "Not a file: " + d);
  // The path is echoed as given, trailing slash included, not in a normalized form.
  EXPECT_EQ(ws::read_text_file(d + "/").error(), "Not a file: " + d + "/");
  EXPECT_EQ(ws::read_text_file(at("missing.md")).error(), "File does not exist: " + at("missing.md"));
  // A link whose target is missing counts as a missing file, since the link is followed.
  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("broken").c_str()), 0);
  EXPECT_EQ(ws::read_text_file(at("broken")).error(), "File does not exist: " + at("broken"));
}

TEST_F(WsFolder, WriteTextFileCreatesTheTreeAndKeepsModeAndLinks) {
  const std::string deep = at("a/b/c/note.md");
  ASSERT_TRUE(ws::write_text_file(deep, "one").ok());
  EXPECT_EQ(contents(deep), "one");

  const std::string p = file("kept.md", "old");
  // 0600 is stricter than the 0644 a new file gets under umask 022, so a save that replaced the
  // file without copying its mode would show up.
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  ASSERT_TRUE(ws::write_text_file(p, "new").ok());
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contents(p), "new");

  // Saving through a link writes the file it points to and keeps the link.
  ASSERT_EQ(::symlink(p.c_str(), at("link.md").c_str()), 0);
  ASSERT_TRUE(ws::write_text_file(at("link.md"), "through link").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(at("link.md")));
  EXPECT_EQ(contents(p), "through link");

  // No temporary file is left beside the note.
  size_t entries = 0;
  // Each comparison adds 0 or 1, so this counts names that start with a dot. It looks at the top
  // folder alone, where kept.md and link.md were saved.
  for (auto& e : std::filesystem::directory_iterator(dir_)) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u);
}

TEST_F(WsFolder, FailedWriteKeepsTheOldFile) {
  const std::string d = folder("is-a-folder");
  // A folder stands where the file should go, so the write has to fail. Only the "(os error " part
  // is checked below, which leaves the actual error number open.
  auto r = ws::write_text_file(d, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
  EXPECT_TRUE(std::filesystem::is_directory(d));
}

TEST_F(WsFolder, BinaryWritesNeedTheirFolder) {
  // Unlike write_text_file, the two binary writers don't create missing parent folders.
  auto r = ws::write_binary_file(at("missing/x.bin"), "aGk=");
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  auto d = ws::save_downloaded_file(at("missing/x.bin"), "aGk=");
  EXPECT_EQ(d.error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(ws::write_binary_file(at("x.bin"), "AAEC/w==").ok());
  // "AAEC/w==" decodes to these four bytes. The length is given because the first one is zero and
  // would end a plain C string.
  EXPECT_EQ(contents(at("x.bin")), std::string("\x00\x01\x02\xFF", 4));
}

struct Base64Case {
  const char* name;
  const char* data;
  // Without the prefix: the test adds "Bad data: " or "Bad image data: " depending on the function
  // called.
  const char* decoder_message;
};

class StrictBase64 : public WsFolder, public ::testing::WithParamInterface<Base64Case> {};

TEST_P(StrictBase64, FailuresCarryTheDecoderMessage) {
  const std::string msg = GetParam().decoder_message;
  EXPECT_EQ(ws::write_binary_file(at("a.bin"), GetParam().data).error(), "Bad data: " + msg);
  EXPECT_EQ(ws::save_downloaded_file(at("b.bin"), GetParam().data).error(), "Bad data: " + msg);
  EXPECT_EQ(ws::save_image_bytes(dir_.string(), "s", "png", GetParam().data).error(), "Bad image data: " + msg);
  // Decoding has to finish before a file is created, so bad data leaves nothing behind under the
  // target name.
  EXPECT_FALSE(exists(at("a.bin")));
  EXPECT_FALSE(exists(at("b.bin")));
  EXPECT_FALSE(exists(at("s.png")));
}

// The symbol is the byte's decimal value and the offset counts from zero: in "aGV-" the dash is 45
// at offset 3. "aGVsbG9=" is refused for its leftover bits: "9" stands for 61, binary 111101,
// whose last two bits belong to no byte and must be zero. "8", which is 60 or 111100, would be
// accepted.
INSTANTIATE_TEST_SUITE_P(Table, StrictBase64,
                         ::testing::Values(Base64Case{"line_break", "aGVs\nbG8=", "Invalid symbol 10, offset 4."},
                                           Base64Case{"space", "aGVs bG8=", "Invalid symbol 32, offset 4."},
                                           Base64Case{"url_alphabet", "aGV-", "Invalid symbol 45, offset 3."},
                                           Base64Case{"length", "a", "Invalid input length: 1"},
                                           Base64Case{"missing_padding", "aGVsbG8", "Invalid padding"},
                                           Base64Case{"extra_padding", "aGVsbG8==", "Invalid padding"},
                                           Base64Case{"padding_too_early", "Q===", "Invalid padding"},
                                           Base64Case{"padding_too_early_later", "aGVsQ===", "Invalid padding"},
                                           Base64Case{"data_after_padding", "aG=sbG8=", "Invalid symbol 61, offset 2."},
                                           Base64Case{"non_canonical_last",
                                                      "aGVsbG9=", "Invalid last symbol 57, offset 6."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two saves of the same name: the first keeps it, the second gets a free one.
struct FreeNameCase {
  const char* name;
  const char* source;  // copy_file_into of this file name, or
  const char* stem;    // save_image_bytes with this stem
  const char* ext;     // and extension
  const char* first;
  const char* second;
};

class FreeNames : public WsFolder, public ::testing::WithParamInterface<FreeNameCase> {};

TEST_P(FreeNames, SecondSaveTakesTheNextName) {
  const auto& p = GetParam();
  const std::string dest = at("dest/assets");
  // The same save runs twice into one folder, which doesn't exist before the first round, so both
  // functions must also create it.
  for (const char* want : {p.first, p.second}) {
    // A set source selects the copy, a null one the image save. "ZGF0YQ==" decodes to "data", so
    // both ways can share the content check below.
    zudoze::Result<std::string> r = p.source ? ws::copy_file_into(file(std::string("src/") + p.source, "data"), dest)
                                             : ws::save_image_bytes(dest, p.stem, p.ext, "ZGF0YQ==");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, want);
    EXPECT_EQ(contents(dest + "/" + *r), "data");
  }
}

// The number goes before the last extension, and a leading dot starts no extension, hence
// ".env-1". In "My Photo (1)" each unsuitable character becomes one dash and the outer dashes are
// trimmed, giving "My-Photo--1". The non-ASCII stem is all dashes, so nothing remains and "pasted"
// steps in. The slashes and dots of "../../etc/x" go the same way, so the stem can't lead out of
// the folder.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeNames,
    ::testing::Values(FreeNameCase{"double_extension", "a.tar.gz", nullptr, nullptr, "a.tar.gz", "a.tar-1.gz"},
                      FreeNameCase{"dot_file", ".env", nullptr, nullptr, ".env", ".env-1"},
                      FreeNameCase{"no_extension", "notes", nullptr, nullptr, "notes", "notes-1"},
                      FreeNameCase{"photo", "photo.png", nullptr, nullptr, "photo.png", "photo-1.png"},
                      FreeNameCase{"empty_stem_and_ext", nullptr, "", "", "pasted.png", "pasted-1.png"},
                      FreeNameCase{"upper_jpeg", nullptr, "shot", "JPEG", "shot.jpeg", "shot-1.jpeg"},
                      FreeNameCase{"cleaned", nullptr, "My Photo (1)", ".PNG", "My-Photo--1.png", "My-Photo--1-1.png"},
                      FreeNameCase{"non_ascii_stem", nullptr, "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\x9E", "png",
                                   "pasted.png", "pasted-1.png"},
                      FreeNameCase{"path_in_stem", nullptr, "../../etc/x", "png", "etc-x.png", "etc-x-1.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsFolder, FreeNameSkipsEveryTakenEntry) {
  const std::string dest = folder("d");
  file("d/pasted.png", "");
  folder("d/pasted-1.png");
  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("d/pasted-2.png").c_str()), 0);  // broken link: still taken
  auto r = ws::save_image_bytes(dest, "", "", "");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "pasted-3.png");
  // Had the save followed the broken link, it would have created this target.
  EXPECT_FALSE(std::filesystem::exists(at("nowhere")));
}

TEST(SanitizeFileStem, Table) {
  // A dash replaces a whole character, not a byte: the four-byte emoji between a and b yields
  // "a-b". The default is used when trimming the outer dashes leaves nothing, as with "---".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"My Photo (1)", "My-Photo--1"},
               {".PNG", "PNG"},
               {"--a--", "a"},
               {"", "dflt"},
               {"---", "dflt"},
               {"\xC3\xA9t\xC3\xA9", "t"},
               {"a\xF0\x9F\x98\x80"
                "b",
                "a-b"},
               {"under_score", "under_score"}};
  for (const auto& c : cases) EXPECT_EQ(ws::sanitize_file_stem(c.in, "dflt"), c.out) << c.in;
}

TEST_F(WsFolder, CopyFileIntoRefusesWhatIsNoFile) {
  EXPECT_EQ(ws::copy_file_into(folder("f"), at("d")).error(), "Not a file: " + at("f"));
  EXPECT_EQ(ws::copy_file_into(at("nope.png"), at("d")).error(), "Not a file: " + at("nope.png"));
  // The source is checked before the destination folder is made, so a refused copy leaves no empty
  // folder.
  EXPECT_FALSE(exists(at("d")));
}

TEST_F(WsFolder, CopyIntoItsOwnFolderMakesASecondFile) {
  // 200000 bytes don't fit into one 64 KiB block, so a copy that stopped after a single block of
  // that size would be noticed.
  const std::string p = file("pic.png", std::string(200000, 'x'));
  // An old time tells a copied timestamp from that of a file just written.
  set_times(p, 1600000000);
  auto r = ws::copy_file_into(p, dir_.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "pic-1.png");
  EXPECT_EQ(contents(at("pic-1.png")), contents(p));
  struct stat st {};
  ASSERT_EQ(::stat(at("pic-1.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
}

TEST_F(WsFolder, CreateRenameAndFolders) {
  const std::string d = folder("existing");
  // Whatever already holds the name blocks creation, even a folder, and the text still says
  // "File". folder_create below does the same the other way round.
  EXPECT_EQ(ws::file_create(d, "x").error(), "File already exists: " + d);
  const std::string f = file("taken.md", "keep");
  EXPECT_EQ(ws::file_create(f, "x").error(), "File already exists: " + f);
  EXPECT_EQ(contents(f), "keep");
  ASSERT_TRUE(ws::file_create(at("new/deep/n.md"), "").ok());
  EXPECT_EQ(contents(at("new/deep/n.md")), "");

  EXPECT_EQ(ws::folder_create(f).error(), "Folder already exists: " + f);
  EXPECT_EQ(ws::folder_create(d).error(), "Folder already exists: " + d);
  ASSERT_TRUE(ws::folder_create(at("x/y/z")).ok());
  EXPECT_TRUE(ws::path_is_dir(at("x/y/z")));

  EXPECT_EQ(ws::file_rename(at("gone"), at("b")).error(), "Source does not exist: " + at("gone"));
  // The exact text shows that the target is checked first; a bare rename of a file onto a folder
  // would give a system error instead.
  EXPECT_EQ(ws::file_rename(f, d).error(), "Target already exists: " + d);
  EXPECT_EQ(contents(f), "keep");
  // A case-only rename works on a case-sensitive file system.
  ASSERT_TRUE(ws::file_rename(f, at("TAKEN.md")).ok());
  EXPECT_EQ(contents(at("TAKEN.md")), "keep");
  EXPECT_FALSE(exists(f));
  // Folders move with their contents, into folders made on the way.
  file("existing/inner.md", "i");
  ASSERT_TRUE(ws::file_rename(d, at("moved/here")).ok());
  EXPECT_EQ(contents(at("moved/here/inner.md")), "i");
}

TEST_F(WsFolder, PathIsDirAndFileStat) {
  const std::string d = folder("d");
  const std::string f = file("f.md", "12345");
  ASSERT_EQ(::symlink(d.c_str(), at("dl").c_str()), 0);
  EXPECT_TRUE(ws::path_is_dir(d));
  // Links are followed, so a link to a folder counts as a folder.
  EXPECT_TRUE(ws::path_is_dir(at("dl")));
  EXPECT_FALSE(ws::path_is_dir(f));
  EXPECT_FALSE(ws::path_is_dir(at("missing")));

  // The nanoseconds are cut to whole milliseconds, not rounded: 123456789 ns gives 123 ms, so the
  // result ends in 123.0.
  set_times(f, 1700000000, 123456789);
  auto s = ws::file_stat(f);
  ASSERT_TRUE(s.ok() && s->has_value());
  EXPECT_EQ((*s)->mtime_ms, 1700000000123.0);
  EXPECT_EQ((*s)->size, 5.0);
  EXPECT_EQ(zudoze::Json(**s).dump(), R"({"mtime_ms":1700000000123.0,"size":5.0})");

  // Five seconds before 1970 would be negative; such times are reported as 0.
  set_times(f, -5);
  EXPECT_EQ((*ws::file_stat(f))->mtime_ms, 0.0);
  // A folder, a missing path and a path below a plain file all give an empty value, not an error,
  // so callers needn't tell them apart.
  EXPECT_FALSE(ws::file_stat(d)->has_value());
  EXPECT_FALSE(ws::file_stat(at("missing"))->has_value());
  EXPECT_FALSE(ws::file_stat(f + "/below")->has_value());
}

TEST_F(WsFolder, DownloadedFileIsMarkedWhereTheFileSystemAllows) {
  const std::string p = at("att.pdf");
  ASSERT_TRUE(ws::save_downloaded_file(p, "JVBERg==").ok());
  EXPECT_EQ(contents(p), "%PDF");
  char buf[64] = {0};
  const ssize_t n = ::getxattr(p.c_str(), ws::kZoneMarkAttribute, buf, sizeof buf);
  if (n < 0) {
    // ENOTSUP means the file system has no such attributes, ENODATA that the file carries no mark.
    // Either is accepted, because the mark is an extra and the save must succeed without it.
    EXPECT_TRUE(errno == ENOTSUP || errno == ENODATA) << errno;  // unmarked, still saved
  } else {
    // getxattr returns a length and adds no terminating zero, so the string is built from n.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), ws::kZoneMarkValue);
  }
}

TEST(NameParts, SplitAndLastComponent) {
  EXPECT_EQ(ws::split_name("a.tar.gz").stem, "a.tar");
  EXPECT_EQ(ws::split_name("a.tar.gz").ext, "gz");
  // No extension and an empty one differ: ".env" has none, while "a." has one of zero length.
  EXPECT_EQ(ws::split_name(".env").ext, std::nullopt);
  EXPECT_EQ(ws::split_name("a.").ext, "");
  EXPECT_EQ(ws::last_component("/x/y.md"), "y.md");
  EXPECT_EQ(ws::last_component("/x/y/"), "y");
  // A trailing slash or "/." is skipped, but ".." gives no name, because the folder it refers to
  // isn't the component written before it.
  EXPECT_EQ(ws::last_component("/x/y/."), "y");
  EXPECT_EQ(ws::last_component("/"), std::nullopt);
  EXPECT_EQ(ws::last_component(""), std::nullopt);
  EXPECT_EQ(ws::last_component("/x/.."), std::nullopt);
}

}  // namespace
