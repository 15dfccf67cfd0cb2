// Which file a picture reference in a note names: the same rules the page
// applies when it shows the note, kept here so that what the native side
// serves never depends on the page having checked it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zudoze::host {

// The absolute path of a relative picture source written in the note at
// `note_path`, or nothing. A picture may sit in the note's folder, below it,
// or in the folder right above it, never further out. The source is decoded
// (percent escapes, "\\" read as "/") before it is looked at, so an escaped
// ".." or "/" counts as what it becomes on disk.
std::optional<std::string> resolve_note_picture(std::string_view source, std::string_view note_path);

// The farthest folder a picture of the note at `note_path` may really lie in
// (the folder above the note's): links are judged against it, since the text
// of a name says nothing of where a link leads. "" for a bare name.
std::string note_picture_root(std::string_view note_path);

}  // namespace zudoze::host
