import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../host";
import type { Transport } from "../host/transport";
import { setSettingsStorageForTests } from "../common/settings";
import {
  composeChildPath,
  createMobileFile,
  createMobileFolder,
  deleteFromTrash,
  emptyTrash,
  listMobileDir,
  listTrash,
  loadExtVaults,
  moveToTrash,
  readMobileText,
  restoreFromTrash,
  saveExtVaults,
  takeMobilePendingOpens,
  writeMobileText,
} from "./files";
import { loadMobileRoots } from "./platform";

type Call = { cmd: string; args: Record<string, unknown> };

function fakeHost(kind: Transport["kind"], answer: (c: Call) => unknown = () => null) {
  const calls: Call[] = [];
  const t: Transport = {
    kind,
    async invoke(cmd, args) {
      const c = { cmd, args };
      calls.push(c);
      return answer(c);
    },
    subscribe: async () => () => {},
    fileUrl: () => null,
  };
  setTransportForTests(t);
  return calls;
}

let storage: Map<string, string>;
beforeEach(() => {
  storage = new Map();
  setSettingsStorageForTests({
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => void storage.set(k, v),
    removeItem: (k) => void storage.delete(k),
  });
});
afterEach(() => setSettingsStorageForTests(undefined));

describe("composeChildPath", () => {
  it.each([
    ["/a/b/", ':/*?"<>|\\', "Untitled", "md", "/a/b/Untitled.md"],
    ["C:\\notes", "plan", "Untitled", "md", "C:\\notes\\plan.md"],
    ["C:\\notes\\\\", " x ", "Untitled", "txt", "C:\\notes\\x.txt"],
    ["zudoze-vault://b1", "n", "Untitled", "md", "zudoze-vault://b1/n.md"],
    ["zudoze-vault://b1/sub\\dir/", "n", "Untitled", "md", "zudoze-vault://b1/sub\\dir/n.md"],
    ["/a", "   ", "New folder", undefined, "/a/New folder"],
  ])("%j + %j", (folder, name, fallback, ext, want) => {
    expect(composeChildPath(folder, name, fallback, ext)).toBe(want);
  });
});

describe("routing by path form", () => {
  const vault = "zudoze-vault://bk";
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["list plain", () => listMobileDir("/n"), "mobile_list_dir", { dir: "/n" }],
    ["list vault top", () => listMobileDir(vault), "ext_vault_list", { bookmarkId: "bk", relDir: "" }],
    ["list vault sub", () => listMobileDir(`${vault}/a/b`), "ext_vault_list", { bookmarkId: "bk", relDir: "a/b" }],
    ["trash plain", () => moveToTrash("/n", "/n/x.md"), "mobile_trash", { root: "/n", path: "/n/x.md" }],
    // the item's own form decides, whatever root the screen was on
    ["trash vault item", () => moveToTrash("/n", `${vault}/d/x.md`), "ext_vault_trash", { bookmarkId: "bk", relPath: "d/x.md" }],
    ["list trash vault", () => listTrash(vault), "ext_vault_list_trash", { bookmarkId: "bk" }],
    ["restore plain", () => restoreFromTrash("/k", "1-x.md"), "mobile_restore_trash", { root: "/k", trashedName: "1-x.md" }],
    ["restore vault", () => restoreFromTrash(vault, "1-x.md"), "ext_vault_restore_trash", { bookmarkId: "bk", trashedName: "1-x.md" }],
    ["delete vault", () => deleteFromTrash(vault, "t"), "ext_vault_delete_trash", { bookmarkId: "bk", trashedName: "t" }],
    ["empty plain", () => emptyTrash("/n"), "mobile_empty_trash", { root: "/n" }],
    ["read vault", () => readMobileText(`${vault}/x.md`), "ext_vault_read", { bookmarkId: "bk", relPath: "x.md" }],
    ["write plain", () => writeMobileText("/n/x.md", "t"), "write_text_file", { path: "/n/x.md", content: "t" }],
    ["write vault", () => writeMobileText(`${vault}/x.md`, "t"), "ext_vault_write", { bookmarkId: "bk", relPath: "x.md", content: "t" }],
    ["create vault file", () => createMobileFile(vault, "a", "txt"), "ext_vault_create", { bookmarkId: "bk", relPath: "a.txt", content: "" }],
    ["create plain folder", () => createMobileFolder("/n/", "d"), "folder_create", { path: "/n/d" }],
    ["create vault folder", () => createMobileFolder(`${vault}/p`, "d"), "ext_vault_mkdir", { bookmarkId: "bk", relDir: "p/d" }],
  ])("%s", async (_name, op, cmd, args) => {
    const calls = fakeHost("bridge", () => []);
    await op();
    expect(calls).toEqual([{ cmd, args }]);
  });

  it("lists a vault folder as vault paths, so its items stay on the vault commands", async () => {
    fakeHost("bridge", () => [{ name: "x.md", path: "d/x.md", isDir: false }]);
    expect(await listMobileDir(`${vault}/d`)).toEqual([
      { name: "x.md", path: `${vault}/d/x.md`, isDir: false, isPlan: false, mtimeMs: 0 },
    ]);
  });
});

describe("fallbacks", () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ["listing that fails", () => listMobileDir("/n"), []],
    ["listing an empty path asks nothing", () => listMobileDir(""), []],
    ["trash listing that fails", () => listTrash("/n"), []],
    ["pending opens that fail", () => takeMobilePendingOpens(), []],
  ])("%s", async (_name, op, want) => {
    const calls = fakeHost("bridge", () => Promise.reject("boom"));
    expect(await op()).toEqual(want);
    if (_name.includes("empty path")) expect(calls).toEqual([]);
  });

  it("a trash answer that is no list reads as empty", async () => {
    fakeHost("bridge", () => ({ trashedName: "x" }));
    expect(await listTrash("/n")).toEqual([]);
  });

  it("passes the native text of other failures on unchanged", async () => {
    fakeHost("bridge", () => Promise.reject("That file already exists."));
    await expect(createMobileFile("/n", "a")).rejects.toBe("That file already exists.");
  });
});

describe("picked folders in page storage", () => {
  it.each([
    ["not JSON", "{oops", []],
    ["an object", '{"bookmarkId":"a"}', []],
    ["items without an id", '[{"name":"x"},{"bookmarkId":"b","name":"B","displayPath":"/B"}]', [
      { bookmarkId: "b", name: "B", displayPath: "/B" },
    ]],
  ])("%s", (_name, stored, want) => {
    storage.set("zudoze.mobile.extVaults", stored);
    expect(loadExtVaults()).toEqual(want);
  });

  it("round-trips", () => {
    const list = [{ bookmarkId: "a", name: "A", displayPath: "/A" }];
    saveExtVaults(list);
    expect(loadExtVaults()).toEqual(list);
  });
});

describe("browser mock", () => {
  it("answers from the fixed data without a bridge", async () => {
    const calls = fakeHost("none");
    storage.set("zudoze.mobileMock", "true");
    expect(await loadMobileRoots()).toEqual({ notesRoot: "/mock/notes", kbRoot: "/mock/knowledge" });
    expect((await listMobileDir("/mock/notes")).map((e) => e.name)).toEqual([
      "work",
      "roadmap.md",
      "meeting-notes.md",
      "ideas.md",
      "config.json",
    ]);
    expect(await listMobileDir("/mock/notes/work")).toEqual([]);
    expect(await readMobileText("C:\\x\\ideas.md")).toBe(
      "# ideas.md\n\nMock content for browser preview.\n\n- item one\n- item two\n",
    );
    expect(await moveToTrash("/mock/notes", "/mock/notes/ideas.md")).toBe("ideas.md");
    expect(await createMobileFile("/mock/notes/", "a")).toBe("/mock/notes/a.md");
    await restoreFromTrash("/mock/notes", "ideas.md");
    expect(calls).toEqual([]);
  });

  it("is ignored inside the application", async () => {
    const calls = fakeHost("bridge", () => []);
    storage.set("zudoze.mobileMock", "true");
    await listMobileDir("/mock/notes");
    expect(calls.map((c) => c.cmd)).toEqual(["mobile_list_dir"]);
  });

  it("without the mock setting a plain browser gets the native refusal", async () => {
    fakeHost("none", () => Promise.reject("Not running inside the Zudoze desktop app"));
    await expect(loadMobileRoots()).rejects.toBe("Not running inside the Zudoze desktop app");
  });
});
