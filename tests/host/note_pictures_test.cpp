/*
 * Checks which picture references in a note turn into a file path and which are refused. A table
 * pairs each reference with the path expected for one fixed note, and a loop runs the resolver
 * over it; a second test covers note paths that leave no folder to resolve against. Only strings
 * are compared, and no file is created.
 */
#include <gtest/gtest.h>

#include "host/core/note_pictures.h"

namespace zudoze::host {
namespace {

struct Case {
  const char* source;
  const char* expected;  // null: refused
};

// With the note in /home/u/notes, one step up is accepted and two are refused, also when hidden
// behind a folder, as in "assets/../../../secret.png". Escapes count as what they decode to, so
// "..%2f..%2f" is two steps up, while "100%.png" keeps its bare percent sign.
TEST(NotePictures, ResolvesInsideTheNotesFolderAndRefusesTheRest) {
  const Case cases[] = {
      {"pic.png", "/home/u/notes/pic.png"},
      {"./pic.png", "/home/u/notes/pic.png"},
      {"assets/pic.png", "/home/u/notes/assets/pic.png"},
      {"assets\\pic.png", "/home/u/notes/assets/pic.png"},
      {"my%20pic.png", "/home/u/notes/my pic.png"},
      {"  pic.png ", "/home/u/notes/pic.png"},
      {"../shared/pic.png", "/home/u/shared/pic.png"},
      {"100%.png", "/home/u/notes/100%.png"},
      {"%FF.png", "/home/u/notes/%FF.png"},
      {"../../etc/passwd", nullptr},
      {"..%2f..%2fetc%2fpasswd", nullptr},
      {"..%2F..%2Fsecret.png", nullptr},
      {"%2e%2e/%2e%2e/secret.png", nullptr},
      {"assets/../../../secret.png", nullptr},
      {"assets/./pic.png", nullptr},
      {"assets//pic.png", nullptr},
      {"/etc/passwd", nullptr},
      {"%2fetc%2fpasswd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"C:/secret.png", nullptr},
      {"c:\\secret.png", nullptr},
      {"pic%0a.png", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = resolve_note_picture(c.source, "/home/u/notes/note.md");
    if (c.expected) {
      // Stops the test on a refusal, because the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.source;
      EXPECT_EQ(*got, c.expected) << c.source;
    } else {
      EXPECT_FALSE(got.has_value()) << c.source << " -> " << got.value_or("");
    }
  }
}

TEST(NotePictures, NeedsANotePath) {
  EXPECT_FALSE(resolve_note_picture("pic.png", "").has_value());
  // A note at the top of the file system has no folder above its own.
  EXPECT_FALSE(resolve_note_picture("../pic.png", "note.md").has_value());
}

}  // namespace
}  // namespace zudoze::host
