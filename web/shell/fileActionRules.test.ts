import { describe, expect, it, vi } from "vitest";
import {
  readOnlySaveQuestion,
  checkBeforeSave,
  checkItemName,
  findExternalChanges,
  recentAfterRename,
  renamedFileName,
  renamedPath,
  stemLength,
  tabsAffectedBy,
  tabsAfterRename,
  vaultRelativePath,
  withDefaultExtension,
  type DiskIo,
} from "./fileActionRules";
import type { Tab } from "./tabs";

function tab(id: string, path: string | null, over: Partial<Tab> = {}): Tab {
  return { id, name: path ? path.split("/").pop()! : "Untitled.md", path, openedText: "x", savedContent: "x", ...over };
}

describe("names typed in prompts", () => {
  it.each<[string | null, unknown]>([
    [null, null],
    ["   ", null],
    ["  note.md ", { name: "note.md" }],
    ["a/b.md", { error: 'A name cannot contain "/" or "\\".' }],
    ["a\\b.md", { error: 'A name cannot contain "/" or "\\".' }],
    ["..", { error: 'A name cannot contain "..".' }],
    ["../up.md", { error: 'A name cannot contain "/" or "\\".' }],
    ["x..md", { error: 'A name cannot contain "..".' }],
  ])("%j gives %j", (raw, expected) => {
    expect(checkItemName(raw)).toEqual(expected);
  });

  it.each([
    ["note", "md", "note.md"],
    ["note.txt", "md", "note.txt"],
    ["note.", "md", "note..md"],
    ["archive.tar.gz", "md", "archive.tar.gz"],
  ])("%j with default %j is %j", (name, ext, expected) => {
    expect(withDefaultExtension(name, ext)).toBe(expected);
  });

  it.each([
    ["Ideas.md", "Ideas and plans", "Ideas and plans.md", 5],
    ["Ideas.md", "Ideas.txt", "Ideas.txt", 5],
    ["archive.tar.gz", "backup", "backup.gz", 11],
    ["Makefile", "Rules", "Rules", 8],
    [".hidden", "shown", "shown", 7],
  ])("renaming %j to %j gives %j; the box selects its first %i characters", (old, typed, name, stem) => {
    expect(renamedFileName(old, typed)).toBe(name);
    expect(stemLength(old)).toBe(stem);
  });

  it("recent files follow a renamed note and the notes of a renamed folder", () => {
    const recent = ["/n/a.md", "/n/sub/b.md", "/n/subway/c.md", "/n/x.md"];
    expect(recentAfterRename(recent, "/n/a.md", "/n/z.md")).toEqual(["/n/z.md", "/n/sub/b.md", "/n/subway/c.md", "/n/x.md"]);
    expect(recentAfterRename(recent, "/n/sub/", "/n/top")).toEqual(["/n/a.md", "/n/top/b.md", "/n/subway/c.md", "/n/x.md"]);
    expect(recentAfterRename(recent, "/n/a.md", "/n/x.md")).toEqual(["/n/x.md", "/n/sub/b.md", "/n/subway/c.md"]);
  });

  it("a rename stays in the item's folder", () => {
    expect(renamedPath("/n/sub/a.md", "b.md")).toBe("/n/sub/b.md");
    expect(renamedPath("/n/sub/", "other")).toBe("/n/other");
  });
});

describe("tabs and renames or deletes", () => {
  const tabs = [
    tab("a", "/n/A.md"),
    tab("b", "/n/a.md"),
    tab("c", "/n/sub/c.md"),
    tab("d", "/n/subway/d.md"),
    tab("e", null),
  ];

  it("finds the item's tab and the tabs inside a folder, with exact case", () => {
    expect(tabsAffectedBy(tabs, "/n/a.md").map((t) => t.id)).toEqual(["b"]);
    expect(tabsAffectedBy(tabs, "/n/sub").map((t) => t.id)).toEqual(["c"]);
    expect(tabsAffectedBy(tabs, "/n").map((t) => t.id)).toEqual(["a", "b", "c", "d"]);
  });

  it("a renamed file's tab takes the new name, path and stamps; a renamed folder carries its tabs", () => {
    const renamed = tabsAfterRename(tabs, "/n/a.md", "/n/b.md", { mtime: 5, size: 7 });
    expect(renamed[1]).toMatchObject({ name: "b.md", path: "/n/b.md", diskMtime: 5, diskSize: 7 });
    expect(renamed[0].path).toBe("/n/A.md");
    const moved = tabsAfterRename(tabs, "/n/sub", "/n/kept", null);
    expect(moved.map((t) => t.path)).toEqual(["/n/A.md", "/n/a.md", "/n/kept/c.md", "/n/subway/d.md", null]);
    expect(moved[2].name).toBe("c.md");
  });

  it("copies a vault path from the folder's name", () => {
    expect(vaultRelativePath("/home/u/notes/sub/a.md", { name: "notes", path: "/home/u/notes" })).toBe("notes/sub/a.md");
    expect(vaultRelativePath("/x/a.md", null)).toBe("/x/a.md");
  });
});

function fakeIo(disk: Record<string, { mtime: number; size: number; text: string } | null>) {
  const warn = vi.fn<DiskIo["warn"]>();
  const io = {
    stat: async (p: string) => {
      const f = disk[p];
      if (f === undefined) throw new Error("stat failed");
      return f ? { mtime: f.mtime, size: f.size } : null;
    },
    readText: async (p: string) => disk[p]?.text ?? null,
    warn,
  };
  return io;
}

describe("changes on disk", () => {
  it("queues real changes and deletions, adopts touches and unknown stamps, skips what it must", async () => {
    const tabs = [
      tab("same", "/n/same.md", { diskMtime: 1, diskSize: 1 }),
      tab("touched", "/n/touched.md", { savedContent: "t\n", diskMtime: 1, diskSize: 2 }),
      tab("changed", "/n/changed.md", { savedContent: "old", diskMtime: 1, diskSize: 3 }),
      tab("gone", "/n/gone.md", { diskMtime: 1, diskSize: 1 }),
      tab("unknown", "/n/unknown.md", { diskMtime: null }),
      tab("goneUnknown", "/n/gu.md", { diskMtime: null }),
      tab("queued", "/n/q.md", { diskMtime: 1, diskSize: 1 }),
      tab("renaming", "/n/r.md", { diskMtime: 1, diskSize: 1 }),
      tab("mail", "/n/m.eml", { diskMtime: 1, diskSize: 1 }),
      tab("statFails", "/n/fails.md", { diskMtime: 1, diskSize: 1 }),
      tab("unsaved", null),
    ];
    const io = fakeIo({
      "/n/same.md": { mtime: 1, size: 1, text: "x" },
      "/n/touched.md": { mtime: 9, size: 3, text: "t\r\n" },
      "/n/changed.md": { mtime: 9, size: 3, text: "new" },
      "/n/gone.md": null,
      "/n/unknown.md": { mtime: 4, size: 4, text: "x" },
      "/n/gu.md": null,
      "/n/q.md": null,
      "/n/r.md": null,
      "/n/m.eml": null,
    });
    const res = await findExternalChanges(tabs, { queued: new Set(["queued"]), renaming: new Set(["/n/r.md"]) }, io);
    expect(res.queue).toEqual([
      { tabId: "changed", kind: "modified", mtime: 9, size: 3 },
      { tabId: "gone", kind: "deleted", mtime: null, size: null },
    ]);
    expect([...res.adopt]).toEqual([
      ["touched", { mtime: 9, size: 3 }],
      ["unknown", { mtime: 4, size: 4 }],
    ]);
    expect(io.warn).toHaveBeenCalledTimes(1);
    expect(io.warn.mock.calls[0][2]).toMatchObject({ summary: "len disk=3 saved=3 firstDiff@0", firstDiff: 0 });
  });

  it.each<[string, Partial<Tab>, { mtime: number; size: number; text: string } | null, unknown]>([
    ["unchanged stamps", { diskMtime: 1, diskSize: 1 }, { mtime: 1, size: 1, text: "other" }, { ok: true }],
    ["no stamps known", { diskMtime: null }, { mtime: 2, size: 2, text: "other" }, { ok: true }],
    ["file gone: saving recreates it", { diskMtime: 1, diskSize: 1 }, null, { ok: true }],
    ["touched, same text", { diskMtime: 1, diskSize: 1, savedContent: "s" }, { mtime: 2, size: 1, text: "s" }, { ok: true, adopt: { mtime: 2, size: 1 } }],
    [
      "written by another program",
      { diskMtime: 1, diskSize: 1, savedContent: "s" },
      { mtime: 2, size: 5, text: "other" },
      { ok: false, change: { tabId: "t", kind: "modified", mtime: 2, size: 5 } },
    ],
  ])("a save checks first: %s", async (_name, over, disk, expected) => {
    const io = fakeIo({ "/n/t.md": disk });
    expect(await checkBeforeSave(tab("t", "/n/t.md", over), io)).toEqual(expected);
  });
});

describe("a save refused as read-only", () => {
  it.each([
    ["Read-only file: /notes/ro.md", "ro.md is read-only"],
    ["Read-only folder: /notes/locked", "The folder of ro.md is read-only"],
  ])("%s offers Save As", (message, title) => {
    expect(readOnlySaveQuestion("ro.md", message)).toMatchObject({ title, confirmLabel: "Save As…" });
  });

  it.each(["No space left on device (os error 28)", "Could not save file"])("%s offers nothing", (message) => {
    expect(readOnlySaveQuestion("ro.md", message)).toBeNull();
  });
});
