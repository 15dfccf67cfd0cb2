import { describe, expect, it } from "vitest";
import { addPickedFolder, filterEntries, isAtRoot, rootTitle, rowKind, timestampedName, upPath } from "./filesModel";
import { keyboardShellHeight } from "./useScreenShape";
import type { DirEntry } from "./files";

const entry = (name: string, over: Partial<DirEntry> = {}): DirEntry => ({ name, path: `/r/${name}`, isDir: false, isPlan: false, mtimeMs: 0, ...over });

describe("upPath", () => {
  it.each([
    ["/r", "/r/a", "/r"],
    ["/r", "/r/a/b/", "/r/a"],
    ["/r/", "/r/a", "/r/"],
    ["C:\\notes", "C:\\notes\\a\\b", "C:\\notes\\a"],
    ["C:\\notes", "C:\\notes\\a", "C:\\notes"],
    ["zudoze-vault://bk", "zudoze-vault://bk/a", "zudoze-vault://bk"],
    ["zudoze-vault://bk", "zudoze-vault://bk/a/b", "zudoze-vault://bk/a"],
    // never above the root, even from somewhere odd
    ["/r/deep", "/r", "/r/deep"],
  ])("from %j in %j goes to %j", (root, folder, want) => {
    expect(upPath(root, folder)).toBe(want);
  });

  it("knows the root with or without a trailing separator", () => {
    expect(isAtRoot("/r/", "/r")).toBe(true);
    expect(isAtRoot("/r", "/r/a")).toBe(false);
  });
});

describe("rows", () => {
  it.each<[DirEntry, string]>([
    [entry("d", { isDir: true }), "folder"],
    [entry("p.md", { isPlan: true }), "plan"],
    [entry("N.MD"), "markdown"],
    [entry("a.Json"), "code"],
    [entry("x.toml"), "code"],
    [entry("notes.markdown"), "file"],
    [entry(".json"), "file"],
    [entry("photo.png"), "file"],
  ])("%o is %s", (e, kind) => {
    expect(rowKind(e)).toBe(kind);
  });

  it("filters by the trimmed text, any letter case", () => {
    const list = [entry("Alpha.md"), entry("beta.md")];
    expect(filterEntries(list, "  ALP ").map((e) => e.name)).toEqual(["Alpha.md"]);
    expect(filterEntries(list, "   ")).toHaveLength(2);
  });
});

describe("names", () => {
  it("stamps new files with the local time to the second", () => {
    expect(timestampedName("note-", new Date(2025, 0, 3, 4, 5, 6))).toBe("note-20250103-040506");
  });

  it("puts a picked folder first, once", () => {
    const a = { bookmarkId: "a", name: "A", displayPath: "/x/A" };
    const b = { bookmarkId: "b", name: "B", displayPath: "/x/B" };
    expect(addPickedFolder([a, b], { ...b, name: "B2" }).map((v) => v.name)).toEqual(["B2", "A"]);
  });

  it("titles roots: the app folder, a picked folder told apart from its namesake", () => {
    const vaults = [
      { bookmarkId: "a", name: "notes", displayPath: "/work/notes" },
      { bookmarkId: "b", name: "notes", displayPath: "/home/notes" },
    ];
    expect(rootTitle("/app/notes", "/app/notes", vaults)).toBe("Files");
    expect(rootTitle("zudoze-vault://b", "/app/notes", vaults)).toBe("notes (home)");
    expect(rootTitle("zudoze-vault://gone", "/app/notes", vaults)).toBe("gone");
  });
});

describe("screen", () => {
  it.each([
    [844, 844, null],
    [844, 794, null],
    [844, 500.4, 500],
  ])("window %d over visible %d gives %j", (inner, visible, want) => {
    expect(keyboardShellHeight(inner, visible)).toBe(want);
  });
});
