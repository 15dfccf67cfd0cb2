import { defaultExportPath } from "../common/exportPaths";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../host";
import type { Transport } from "../host/transport";
import {
  createUntitledDocument,
  EMAIL_READ_ONLY,
  filterSupportedPaths,
  isVaultUri,
  openDocument,
  openDocumentByPath,
  openInitialDocument,
  parseVaultUri,
  saveDocument,
  saveDocumentAs,
  saveFiltersFor,
  suggestedSavePath,
  takePendingOpenFiles,
  vaultUri,
} from "./documents";
import { isInsideFolder, joinPath, samePath } from "../common/paths";

type Handler = (args: Record<string, unknown>) => unknown;

function fakeHost(handlers: Record<string, Handler>) {
  const calls: [string, Record<string, unknown>][] = [];
  const t: Transport = {
    kind: "bridge",
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const h = handlers[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return h(args);
    },
    async subscribe() {
      return () => {};
    },
    fileUrl: () => null,
  };
  setTransportForTests(t);
  return calls;
}

const noHost: Transport = {
  kind: "none",
  invoke: () => Promise.reject("no"),
  subscribe: async () => () => {},
  fileUrl: () => null,
};

afterEach(() => setTransportForTests(noHost));

describe("path rules", () => {
  it.each([
    ["/n/A.md", "/n/a.md", false],
    ["/n/a.md", "/n/a.md", true],
    ["C:\\n\\a.md", "C:/n/a.md", true],
    ["/n/a.md", null, false],
  ])("samePath(%j, %j) is %j", (a, b, want) => {
    expect(samePath(a, b)).toBe(want);
  });

  it.each([
    ["/n/notes", "a.md", "/n/notes/a.md"],
    ["/n/notes///", "a.md", "/n/notes/a.md"],
    ["C:\\n\\", "a.md", "C:\\n/a.md"],
  ])("joinPath(%j, %j)", (folder, name, want) => {
    expect(joinPath(folder, name)).toBe(want);
  });

  it("tells a path inside a folder without being fooled by a shared prefix", () => {
    expect(isInsideFolder("/n/sub/a.md", "/n/sub/")).toBe(true);
    expect(isInsideFolder("/n/subway/a.md", "/n/sub")).toBe(false);
    expect(isInsideFolder("/N/sub/a.md", "/n/sub")).toBe(false);
  });

  it.each([
    [null, "out.pdf", "out.pdf"],
    ["a.md", "out.pdf", "out.pdf"],
    ["/n/d/a.md", "a.pdf", "/n/d/a.pdf"],
    ["C:\\n\\a.md", "a.pdf", "C:\\n\\a.pdf"],
    ["C:\\n/d/a.md", "a.pdf", "C:\\n/d\\a.pdf"],
  ])("defaultExportPath(%j, %j) is %j", (src, name, want) => {
    expect(defaultExportPath(src, name)).toBe(want);
  });

  it("builds vault URIs", () => {
    expect(vaultUri("abc", "/notes/a.md")).toBe("zudoze-vault://abc/notes/a.md");
    expect(vaultUri("abc")).toBe("zudoze-vault://abc");
    expect(parseVaultUri("zudoze-vault://abc")).toEqual({ bookmarkId: "abc", relPath: "" });
    expect(parseVaultUri("zudoze-vault://abc/d/e.md")).toEqual({ bookmarkId: "abc", relPath: "d/e.md" });
    expect(isVaultUri("")).toBe(false);
    expect(isVaultUri("/zudoze-vault://x")).toBe(false);
  });

  it("offers save filters by extension", () => {
    expect(saveFiltersFor("data.json")).toEqual([
      { name: "JSON file", extensions: ["json"] },
      { name: "All files", extensions: ["*"] },
    ]);
    expect(saveFiltersFor("Untitled")[0]).toEqual({ name: "Markdown", extensions: ["md", "markdown"] });
    expect(suggestedSavePath("", "/n/d/")).toBe("/n/d/Untitled.md");
    expect(suggestedSavePath("a.md")).toBe("a.md");
  });
});

describe("documents in the desktop runtime", () => {
  it("opens a file with Windows line endings clean, with its disk stamp", async () => {
    const calls = fakeHost({
      read_text_file: () => "a\r\nb\rc",
      file_stat: () => ({ mtime_ms: 1234, size: 7 }),
    });
    const d = await openDocumentByPath("/n/a.md");
    expect(d).toEqual({ name: "a.md", path: "/n/a.md", content: "a\nb\nc", savedContent: "a\nb\nc", dirty: false, diskMtime: 1234, diskSize: 7 });
    expect(calls.map((c) => c[0])).toEqual(["read_text_file", "file_stat"]);
  });

  it("passes the native refusal of a binary file through unchanged", async () => {
    fakeHost({ read_text_file: () => Promise.reject("stream did not contain valid UTF-8") });
    await expect(openDocumentByPath("/n/pic.bin")).rejects.toBe("stream did not contain valid UTF-8");
  });

  it("opens the dialog's pick through the native read, and e-mails without reading", async () => {
    let picked: unknown = "/n/b.txt";
    const calls = fakeHost({
      "plugin:dialog|open": (a) => {
        expect(a.options).toMatchObject({ multiple: false });
        return picked;
      },
      read_text_file: () => "text",
      file_stat: () => null,
    });
    expect(await openDocument()).toMatchObject({ name: "b.txt", content: "text", diskMtime: null });
    expect(calls.some((c) => c[0] === "plugin:fs|read_text_file")).toBe(false);
    picked = "/n/m.eml";
    expect(await openDocument()).toMatchObject({ name: "m.eml", content: "" });
    picked = null;
    expect(await openDocument()).toBeNull();
    picked = ["/n/a.md", "/n/b.md"];
    expect(await openDocument()).toBeNull();
  });

  it("saves with normalised text and a fresh stamp", async () => {
    const calls = fakeHost({ write_text_file: () => null, file_stat: () => ({ mtime_ms: 9, size: 3 }) });
    const saved = await saveDocument({ name: "a.md", path: "/n/a.md", content: "x\r\ny", savedContent: "", dirty: true });
    expect(calls[0]).toEqual(["write_text_file", { path: "/n/a.md", content: "x\ny" }]);
    expect(saved).toMatchObject({ content: "x\ny", savedContent: "x\ny", dirty: false, diskMtime: 9, diskSize: 3 });
  });

  it("refuses to save an e-mail and writes nothing", async () => {
    const calls = fakeHost({});
    await expect(saveDocument({ ...createUntitledDocument("x"), path: "/n/m.eml", name: "m.eml" })).rejects.toThrow(EMAIL_READ_ONLY);
    expect(calls).toHaveLength(0);
  });

  it("leaves a new document unchanged when Save As is cancelled", async () => {
    fakeHost({ "plugin:dialog|save": () => null });
    const d = { ...createUntitledDocument("draft"), content: "draft 2" };
    expect(await saveDocument(d)).toBe(d);
  });

  it("Save As suggests the folder and writes the chosen path", async () => {
    const calls = fakeHost({
      "plugin:dialog|save": (a) => {
        expect(a.options).toMatchObject({ defaultPath: "/n/d/data.json" });
        return "/n/d/data.json";
      },
      write_text_file: () => null,
      file_stat: () => ({ mtime_ms: 1, size: 2 }),
    });
    const d = await saveDocumentAs({ name: "data.json", path: null, content: "{}", savedContent: "", dirty: true }, "/n/d/");
    expect(d).toMatchObject({ name: "data.json", path: "/n/d/data.json", content: "{}", dirty: false });
    expect(calls[1]).toEqual(["write_text_file", { path: "/n/d/data.json", content: "{}" }]);
  });

  it("turns failed start-up queries into empty answers", async () => {
    fakeHost({ take_pending_open: () => Promise.reject("boom") });
    expect(await takePendingOpenFiles()).toEqual([]);
    expect(await filterSupportedPaths([])).toEqual([]);
    fakeHost({ filter_supported_paths: (a) => (a.paths as string[]).filter((p) => p.endsWith(".md")) });
    expect(await filterSupportedPaths(["/a.md", "/b.png"])).toEqual(["/a.md"]);
  });

  it("gives the initial file's record, or null", async () => {
    fakeHost({ open_initial_file: () => ({ path: "/n/i.md", content: "hi\r\n" }), file_stat: () => null });
    expect(await openInitialDocument()).toMatchObject({ path: "/n/i.md", content: "hi\n" });
    fakeHost({ open_initial_file: () => null });
    expect(await openInitialDocument()).toBeNull();
  });
});

describe("documents outside the desktop runtime", () => {
  it("refuses to open by path and answers the start-up queries empty", async () => {
    setTransportForTests(noHost);
    await expect(openDocumentByPath("/n/a.md")).rejects.toThrow("Cannot open files from disk in the browser runtime");
    expect(await openInitialDocument()).toBeNull();
    expect(await takePendingOpenFiles()).toEqual([]);
  });

  it("offers the text as a download when saving", async () => {
    setTransportForTests(noHost);
    const click = vi.fn();
    const anchor = { click, remove: vi.fn(), style: {} as Record<string, string>, href: "", download: "" };
    vi.stubGlobal("document", { createElement: () => anchor, body: { appendChild: vi.fn() } });
    const createObjectURL = vi.fn(() => "blob:x");
    const revokeObjectURL = vi.fn();
    vi.stubGlobal("URL", { createObjectURL, revokeObjectURL });
    try {
      const d = await saveDocument({ name: "a.md", path: "/n/a.md", content: "new", savedContent: "old", dirty: true });
      expect(d).toMatchObject({ savedContent: "new", dirty: false });
      expect(click).toHaveBeenCalled();
      expect(anchor.download).toBe("a.md");
      expect(revokeObjectURL).toHaveBeenCalledWith("blob:x");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
